#pragma once
// Requests put to the camera model by the tests of its families: a head, a login document with
// the plain-form feature element, and a fixture that asks a whole model (every family) and
// accepts any login proof.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "devsim/camera_model.h"

namespace modeltest {

inline constexpr char kPlain[] = " version=\"1.0\" xmlns=\"http://www.vopkit.org/ver10/XMLSchema\"";

// A request line with the Host header, and a Content-Length for a body.
inline std::string Request(const std::string& method, const std::string& target, size_t length) {
    std::string head = method + " " + target + " HTTP/1.1\r\nHost:www.vopkit.org\r\n";
    if (length > 0) {
        head += "Content-Length: " + std::to_string(length) + "\r\n";
    }
    return head;
}

// The login document holding the plain-form feature element with the children.
inline std::string Body(const std::string& feature, const std::string& children) {
    return "<contentroot><authenticationinfo type=\"7.0\"><username>admin</username>"
           "</authenticationinfo><" +
           feature + kPlain + ">" + children + "</" + feature + "></contentroot>";
}

class ModelFamilyTest : public ::testing::Test {
protected:
    devsim::ModelReply Ask(const std::string& method, const std::string& target,
                           const std::string& body) {
        const auto reply = model.Answer(Request(method, target, body.size()), body,
                                        [](std::string_view) { return true; });
        EXPECT_TRUE(reply.has_value());
        return reply.value_or(devsim::ModelReply{});
    }
    devsim::CameraModel model;
};

}  // namespace modeltest
