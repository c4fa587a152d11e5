#pragma once
// Shared set-up of the request family tests: a logged-in handle on the simulated camera and the
// exact bytes a request is expected to carry (head and login document), written out by hand.
#include <string>

#include "login_fixture.h"

namespace requesttest {

// The head every camera request carries, for a path and a body length (0: no length line).
inline std::string Head(const char* method, const std::string& path, size_t contentLength) {
    std::string head = std::string(method) + " " + path +
                       " HTTP/1.1\r\nHost:www.vopkit.org\r\nUser-agent:Mozilla/4.0\r\n"
                       "Content-Type: application/x-www-form-urlencoded\r\n";
    if (contentLength > 0) {
        head += "Content-Length: " + std::to_string(contentLength) + "\r\n";
    }
    return head + "Accept-language:zh-cn,cn\r\nReferer: vopkit\r\nConnecton:Keep-Alive\r\n\r\n";
}

inline std::string Between(const std::string& text, const std::string& open,
                           const std::string& close) {
    const size_t a = text.find(open);
    const size_t b = text.find(close, a);
    return text.substr(a + open.size(), b - a - open.size());
}

class RequestTest : public logintest::LoginTest {
protected:
    // Logs in and keeps the id and proof the login document carries.
    void LogIn() {
        handle = LoggedInHandle();
        std::string auc;
        EXPECT_TRUE(CAucManager::Instance()->GetAucInfo(logintest::HostIp("127.0.0.2"),
                                                        camera->Port(), &auc));
        id = Between(auc, "<authenticationid>", "</authenticationid>");
        proof = Between(auc, "<password>", "</password>");
    }

    // The printed login document with the given lines before its end tag.
    std::string Document(const std::string& feature = "") const {
        return "<contentroot>\n\t<authenticationinfo "
               "type=\"7.0\">\n\t\t<username>admin</username>\n"
               "\t\t<password>" +
               proof + "</password>\n\t\t<authenticationid>" + id +
               "</authenticationid>\n\t</authenticationinfo>\n" + feature + "</contentroot>\n\n";
    }

    // The body of a journaled request (after its empty line).
    static std::string BodyOf(const std::string& request) {
        const size_t at = request.find("\r\n\r\n");
        return at == std::string::npos ? std::string() : request.substr(at + 4);
    }

    int handle = 0;
    std::string id;
    std::string proof;
};

}  // namespace requesttest
