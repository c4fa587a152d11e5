#pragma once
// The main window against simulated devices on loopback (offscreen Qt): a fixture that starts
// the simulated devices, opens the window with the program folder <build>/bin and answers its
// message boxes, with helpers to search and to read the list.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <QTimer>

#include <compat/message_box.h>
#include <compat/msg_target.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devsim/device_fixture.h"
#include "devsim/discovery_server.h"
#include "ostrawick_binding.h"
#include "public.h"
#include "quorvelindlg.h"
#include "support/temp_dir.h"
#include "update_test_host.h"
#include "while_modal.h"

constexpr size_t kDevices = 30;
constexpr int kWaitMs = 20000;

class MainWndTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // The settings file goes to the test's own folder.
        setenv("XDG_CONFIG_HOME", config_.Path().c_str(), 1);
        app_ = std::make_unique<QApplication>(argc_, argv_);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        SetAppDirA(QUORVELIN_BIN_DIR);
        KeepUpdateCheckOnLoopback();
        compat::SetMessageBoxAnswerer([this](const compat::MessageBoxCall& call) {
            boxes_.push_back(call.text);
            return compat::IDOK;
        });
    }

    void TearDown() override {
        dlg_.reset();
        compat::OpenMessageGate();
        UnloadOstrawick();
        server_.reset();
        compat::SetMessageBoxAnswerer({});
        SetAppDirA("");
        app_.reset();
    }

    // Simulated devices on the loopback broadcast address, and the library pointed at them.
    void StartDevices(unsigned rebootMs = 20000, size_t count = kDevices, unsigned spreadMs = 50) {
        devsim::GenerateOptions generate;
        generate.count = count;
        StartProfiles(devsim::GenerateDevices(generate), rebootMs, spreadMs);
    }

    // The same with devices of the test's own.
    void StartProfiles(std::vector<devsim::DeviceProfile> profiles, unsigned rebootMs = 20000,
                       unsigned spreadMs = 50) {
        profiles_ = std::move(profiles);
        devsim::DiscoverySettings settings;
        settings.rebootMs = rebootMs;
        settings.answerSpreadMs = spreadMs;
        server_ = std::make_unique<devsim::DiscoveryServer>(profiles_, settings);
        setenv("OSTRAWICK_BROADCAST_ADDR", "127.255.255.255", 1);
        setenv("OSTRAWICK_PORT", std::to_string(server_->Port()).c_str(), 1);
        setenv("OSTRAWICK_BIND_ADDR", "127.0.0.1", 1);
    }

    // Opens the window (start-up runs) and waits until the start-up search lock has ended. The
    // sizes of the row insertions into the list are kept in insertions_.
    void OpenWindow() {
        dlg_ = std::make_unique<CQuorvelinDlg>();
        QObject::connect(dlg_->DeviceList().model(), &QAbstractItemModel::rowsInserted,
                         [this](const QModelIndex&, int first, int last) {
                             insertions_.push_back(last - first + 1);
                         });
        dlg_->show();
        ASSERT_TRUE(dlg_->IsInitialized());
        ASSERT_TRUE(QTest::qWaitFor([&] { return SearchButton()->isEnabled(); }, kWaitMs));
    }

    QPushButton* SearchButton() {
        return qobject_cast<QPushButton*>(dlg_->Control(CQuorvelinDlg::IDC_SEARCH));
    }

    int Rows() { return dlg_->DeviceList().GetItemCount(); }

    // Presses Search and waits for the list to hold count rows.
    void SearchFor(int count) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return SearchButton()->isEnabled(); }, kWaitMs));
        QTest::mouseClick(SearchButton(), Qt::LeftButton);
        EXPECT_FALSE(SearchButton()->isEnabled());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return Rows() == count && !dlg_->DeviceMap().IsDeferred(); }, kWaitMs));
    }

    // Runs work on the modal dialog of type Dialog that trigger opens, while it is open, and
    // returns when it has ended.
    template <typename Dialog>
    void WhileModal(const std::function<void()>& trigger,
                    const std::function<void(Dialog&)>& work) {
        RunWhileModal<Dialog>(trigger, work);
    }

    std::vector<QString> ColumnTexts(int logicalCol) {
        std::vector<QString> texts;
        for (int row = 0; row < Rows(); ++row) {
            texts.push_back(dlg_->DeviceList().GetCellText(logicalCol, row));
        }
        return texts;
    }

    std::vector<QString> Captions() {
        std::vector<QString> captions;
        const auto* model = dlg_->DeviceList().model();
        for (int col = 0; col < model->columnCount(); ++col) {
            captions.push_back(model->headerData(col, Qt::Horizontal).toString());
        }
        return captions;
    }

    testsupport::TempDir config_;
    int argc_ = 1;
    char arg0_[16] = "quorvelin";
    char* argv_[2] = {arg0_, nullptr};
    std::unique_ptr<QApplication> app_;
    std::vector<devsim::DeviceProfile> profiles_;
    std::unique_ptr<devsim::DiscoveryServer> server_;
    std::unique_ptr<CQuorvelinDlg> dlg_;
    std::vector<QString> boxes_;
    std::vector<int> insertions_;
};
