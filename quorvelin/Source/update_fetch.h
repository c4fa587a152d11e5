#pragma once
// Fetches a file of the self-update (the update description, the setup program) so that its
// final path only ever holds a whole, checked file: the download goes into a private folder
// (mode 0700) beside the target, is checked against the length the server announced and,
// when one is given, against its SHA-256 and its publisher's signature, and is then renamed into
// place. A download that fails
// any check is deleted; whatever the target held before stays as it was.
#include <string>

#include "http_download.h"

// Results of FetchUpdateFile beyond those of HttpDownloadFile.
constexpr int UPD_FETCH_HASH_MISMATCH = -9;   // the file's SHA-256 is not the one expected
constexpr int UPD_FETCH_NO_FOLDER = -10;      // no private folder could be made beside the target
constexpr int UPD_FETCH_NOT_PLACED = -11;     // the checked file could not be moved into place
constexpr int UPD_FETCH_BAD_SIGNATURE = -12;  // no publisher key, no signature, or a wrong one

struct TUpdateFetch {
    std::string url;
    std::string target;
    // 64 hexadecimal digits (either case) the file's SHA-256 must equal; empty = not checked.
    // Any other text fails every file.
    std::string sha256;
    // The publisher's check: the detached signature at signatureUrl must verify the file with
    // the public key in the PEM file publisherKey (Ed25519, or RSA or ECDSA over SHA-256).
    // Without a key or a signature the file fails.
    bool bSigned = false;
    std::string signatureUrl;
    std::string publisherKey;
    bool bExecutable = false;  // the placed file may be run by its owner
    HttpProgressFn progress;   // optional, see HttpDownloadFile
};

// 0 when the target now holds the checked download, else a negative result.
int FetchUpdateFile(const TUpdateFetch& fetch);

// Whether signature (a file) is the signature of file by the holder of the public key in the PEM
// file publicKey.
bool VerifyFileSignature(const std::string& file, const std::string& signature,
                         const std::string& publicKey);

// SHA-256 of a file as 64 lower-case hexadecimal digits; empty when it cannot be read.
std::string FileSha256Hex(const std::string& path);
