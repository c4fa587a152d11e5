/*
 * Builds single reply lines; both public functions share one composer and differ only in the
 * separator.
 */
#include "ftp/ftp_reply.h"

namespace ftp {

namespace {

std::string Compose(EFtpReply code, char separator, std::string_view text) {
    const unsigned n = static_cast<unsigned>(code);
    std::string line;
    line.reserve(4 + text.size());
    // The digits are taken one by one: 550 gives 550/100%10 = 5, 550/10%10 = 5 and 550%10 = 0.
    line += static_cast<char>('0' + n / 100 % 10);
    line += static_cast<char>('0' + n / 10 % 10);
    line += static_cast<char>('0' + n % 10);
    line += separator;
    line.append(text);
    return line;
}

}  // namespace

std::string FtpReply(EFtpReply code, std::string_view text) {
    return Compose(code, ' ', text);
}

std::string FtpReplyFirstLine(EFtpReply code, std::string_view text) {
    return Compose(code, '-', text);
}

}  // namespace ftp
