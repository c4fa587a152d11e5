#pragma once
// MD5 digests written as 32 lowercase hexadecimal digits: the login proof and the RTSP Digest
// answer are built from them.

// Writes the digest of the text's bytes (its terminator left out) into out, 32 digits and a
// terminating zero; out holds at least 34 bytes. A null text leaves out empty; a null out does
// nothing.
void Md5_HexString(const char* text, char* out);

// The digest of length bytes of data as 32 digits and a terminating zero. With out null a new
// 33-byte buffer is allocated with malloc and returned (the caller frees it); null when that
// allocation fails, when length is negative, or when data is null and length is not 0.
// Otherwise returns out.
char* Md5_HexBuffer(char* out, const void* data, int length);
