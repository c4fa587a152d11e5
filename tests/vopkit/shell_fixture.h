#pragma once
// The OS layer started with its shell on a free loopback port, and a client attached to it.
#include <gtest/gtest.h>

#include <memory>

#include "core/os/osshell.h"
#include "support/tcp_client.h"
#include "vopkit/osapi.h"

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(OsApi_Init(0, 0), 1);
        ASSERT_EQ(OsApi_SetPrompt("vopkit"), 1);
        port_ = OsShellPort();
        ASSERT_GE(port_, 2500);
        client_ = Attach();
    }
    void TearDown() override {
        client_.reset();
        OsApi_Quit();
    }
    // A new client that has read the banner and the prompt.
    std::unique_ptr<testsupport::TcpClient> Attach() {
        auto c = std::make_unique<testsupport::TcpClient>(port_);
        EXPECT_TRUE(c->Connected());
        EXPECT_TRUE(c->ReadUntil("vopkit->"));
        c->ClearSeen();
        return c;
    }
    // Types a line and waits for the next prompt.
    std::string Run(const std::string& line) {
        client_->ClearSeen();
        client_->Send(line + "\r");
        EXPECT_TRUE(client_->ReadUntil("vopkit->")) << client_->Seen();
        return client_->Seen();
    }

    uint16_t port_ = 0;
    std::unique_ptr<testsupport::TcpClient> client_;
};
