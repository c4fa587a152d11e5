// The exact requests of the system-information exports, written by hand from the request forms.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "golden_fixture.h"
#include "vopkit/vykerror.h"
#include "vopkit/vyksystem.h"

using goldentest::Head;
using goldentest::kPlainForm;
using logintest::kUntouched;

namespace {

class SystemGolden : public goldentest::GoldenTest {};

template <size_t N>
void Put(char (&field)[N], const std::string& text) {
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N));
}

}  // namespace

TEST_F(SystemGolden, DeviceInfo) {
    LoggedIn();
    TDeviceInfo info{};
    int error = kUntouched;
    EXPECT_EQ(Sent([&] { EXPECT_EQ(VYK_GetDeviceInfo(&handle, &info, 0, &error), 1); }),
              Head("GET", "//zuvapi//system//deviceinfo", 0));

    const struct {
        std::string name;  // put into the record, cut to its 65 bytes
        std::string sent;  // the devicename element
    } cases[] = {
        {"Gate-3", "<devicename>Gate-3</devicename>"},
        {"a&b <c>", "<devicename>a&amp;b &lt;c&gt;</devicename>"},
        {"", "<devicename/>"},
        // A name filling the field to its last byte, with no terminator, goes out whole.
        {std::string(65, 'n'), "<devicename>" + std::string(65, 'n') + "</devicename>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Put(info.devicename, c.name);
        Put(info.devicetype, "not sent");
        info.videosourcenum = 3;
        EXPECT_EQ(
            Sent([&] { EXPECT_EQ(VYK_SetDeviceInfo(&handle, &info, 0, &error), 1); }),
            Post("//zuvapi//system//deviceinfo", std::string("\t<deviceinfo") + kPlainForm +
                                                     ">\n\t\t" + c.sent + "\n\t</deviceinfo>\n"));
        EXPECT_EQ(error, kUntouched) << camera->Model().LastProblem();
    }

    EXPECT_EQ(Sent([&] { EXPECT_EQ(VYK_SetDeviceInfo(&handle, nullptr, 0, &error), 0); }), "");
    EXPECT_EQ(error, VYK_ERR_BUILD);
}
