#pragma once
// Golden tests of the camera exports: a logged-in handle on the simulated camera, the exact
// request an export sent as the camera's journal holds it, and the expected bytes put together
// from the request head and the login document the library writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/loginmgr.h"
#include "login_fixture.h"
#include "record_text.h"
#include "xml_wellformed.h"

namespace goldentest {

// The request head as the library composes it; a Content-Length line only for a body.
inline std::string Head(const std::string& method, const std::string& path, size_t contentLength) {
    std::string head = method + " " + path +
                       " HTTP/1.1\r\nHost:www.vopkit.org\r\nUser-agent:Mozilla/4.0\r\n"
                       "Content-Type: application/x-www-form-urlencoded\r\n";
    if (contentLength > 0) {
        head += "Content-Length: " + std::to_string(contentLength) + "\r\n";
    }
    return head + "Accept-language:zh-cn,cn\r\nReferer: vopkit\r\nConnecton:Keep-Alive\r\n\r\n";
}

// The text between the first open and the next close after it.
inline std::string Between(const std::string& text, const std::string& open,
                           const std::string& close) {
    const size_t a = text.find(open);
    const size_t b = text.find(close, a);
    return text.substr(a + open.size(), b - a - open.size());
}

// The plain form's and the own form's attributes of a feature element.
inline constexpr char kPlainForm[] =
    "  version=\"1.0\" xmlns=\"http://www.vopkit.org/ver10/XMLSchema\"";
inline constexpr char kOwnForm[] =
    " xmlns=\"http://www.vopkit.org/security/ver10/XMLSchema\" version=\"1.0\"";

// Sets a text field: zero-filled, the text cut to the field (a text as long as the field fills it
// without a terminator).
template <size_t N>
void Put(char (&field)[N], const std::string& text) {
    recordtext::PutText(field, text);
}

// A call of an export and the request it must send (empty: none).
struct SentCase {
    const char* name;
    std::function<int(int* error)> call;
    std::string request;
};

// A feature element's lines: its start tag with the attributes, the children, its end tag.
inline std::string FeatureElement(const std::string& name, const char* form,
                                  const std::string& children) {
    return "\t<" + name + form + ">\n" + children + "\t</" + name + ">\n";
}
// A child element's line under the feature element (depth 2) or deeper.
inline std::string Child(const std::string& name, const std::string& text, int depth = 2) {
    return std::string(static_cast<size_t>(depth), '\t') + "<" + name + ">" + text + "</" + name +
           ">\n";
}

class GoldenTest : public logintest::LoginTest {
protected:
    // Logs the camera's handle in and learns the login document's id and proof.
    int LoggedIn() {
        handle = LoggedInHandle();
        std::string auc;
        EXPECT_TRUE(CAucManager::Instance()->GetAucInfo(logintest::HostIp("127.0.0.2"),
                                                        camera->Port(), &auc));
        id = Between(auc, "<authenticationid>", "</authenticationid>");
        proof = Between(auc, "<password>", "</password>");
        return handle;
    }

    // The printed login document with the given lines before its end tag.
    std::string Document(const std::string& feature) const {
        return "<contentroot>\n\t<authenticationinfo "
               "type=\"7.0\">\n\t\t<username>admin</username>\n"
               "\t\t<password>" +
               proof + "</password>\n\t\t<authenticationid>" + id +
               "</authenticationid>\n\t</authenticationinfo>\n" + feature + "</contentroot>\n\n";
    }

    // A POST of the document with the feature lines, head and body.
    std::string Post(const std::string& path, const std::string& feature) const {
        const std::string body = Document(feature);
        return Head("POST", path, body.size()) + body;
    }

    // Runs the call; the one request it sent (empty when none), its body checked by xmllint.
    std::string Sent(const std::function<void()>& call) {
        camera->ClearJournal();
        call();
        const auto journal = camera->Journal();
        EXPECT_LE(journal.size(), 1u);
        if (journal.empty()) {
            return {};
        }
        const std::string& request = journal.back();
        const size_t end = request.find("\r\n\r\n");
        if (end != std::string::npos && end + 4 < request.size()) {
            EXPECT_TRUE(testsupport::XmlWellFormed(request.substr(end + 4))) << request;
        }
        return request;
    }

    // Runs an export's call with the error variable preset to kUntouched: the request it sent
    // (as Sent), with the call's result and error.
    std::string SentBy(const std::function<int(int*)>& call, int* result, int* error) {
        *error = logintest::kUntouched;
        return Sent([&] { *result = call(error); });
    }

    // A POST of the plain-form feature element holding the lines (each one level below it).
    std::string Feature(const std::string& path, const std::string& feature,
                        const std::vector<std::string>& lines) const {
        std::string text = "\t<" + feature + kPlainForm + ">\n";
        for (const std::string& line : lines) {
            text += "\t\t" + line + "\n";
        }
        return Post(path, text + "\t</" + feature + ">\n");
    }

    // Runs each case: the request it sent, its result and its error variable (kUntouched for
    // none written).
    void ExpectEachSent(const std::vector<SentCase>& cases, int result, int error) {
        for (const SentCase& c : cases) {
            SCOPED_TRACE(c.name);
            int got = -1;
            int written = logintest::kUntouched;
            EXPECT_EQ(SentBy(c.call, &got, &written), c.request);
            EXPECT_EQ(got, result);
            EXPECT_EQ(written, error) << camera->Model().LastProblem();
        }
    }

    // Expects the call to succeed, the camera to accept the request, and the request to be
    // exactly the one given.
    void ExpectSent(const std::function<int(int*)>& call, const std::string& request) {
        int error = logintest::kUntouched;
        EXPECT_EQ(Sent([&] { EXPECT_EQ(call(&error), 1); }), request);
        EXPECT_EQ(error, logintest::kUntouched) << camera->Model().LastProblem();
    }

    int handle = 0;
    std::string id;
    std::string proof;
};

}  // namespace goldentest
