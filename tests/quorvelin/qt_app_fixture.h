#pragma once
// A Qt application on the offscreen platform for one test case.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <memory>

class QtAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    void TearDown() override { app_.reset(); }

    int argc_ = 1;
    char arg0_[16] = "quorvelin";
    char* argv_[2] = {arg0_, nullptr};
    std::unique_ptr<QApplication> app_;
};
