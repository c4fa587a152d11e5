// Reading the device fixture file and generating varied devices.
#include "devsim/device_fixture.h"

#include <arpa/inet.h>

#include <cctype>
#include <charconv>
#include <cstdio>
#include <set>

#include "compat/ini_reader.h"
#include "devsim/xml_text.h"
#include "ostrawick/address_text.h"

namespace devsim {

namespace {

std::string_view Trim(std::string_view s) {
    // The cast is needed because isspace is undefined for negative values, which bytes above 0x7F
    // have where char is signed.
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) {
        s.remove_prefix(1);
    }
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) {
        s.remove_suffix(1);
    }
    return s;
}

// Six two-digit hexadecimal groups joined by '-' or ':'.
bool ParseMac(std::string_view text, MacAddress* mac) {
    if (text.size() != 17) {
        return false;
    }
    for (size_t i = 0; i < 6; ++i) {
        // Group i starts at character 3 * i and its separator follows at 3 * i + 2, except after
        // the last, which makes 6 * 2 + 5 = 17 characters. The two separators may be mixed. On
        // failure some bytes may already be written.
        const int hi = HexDigit(text[i * 3]);
        const int lo = HexDigit(text[i * 3 + 1]);
        if (hi < 0 || lo < 0 || (i < 5 && text[i * 3 + 2] != '-' && text[i * 3 + 2] != ':')) {
            return false;
        }
        (*mac)[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    return true;
}

// A decimal number, or hexadecimal after "0x".
bool ParseNumber(std::string_view text, uint64_t max, uint64_t* value) {
    int base = 10;
    // "0x1F" gives 31. A bare "0x" is too short for the prefix and fails as a decimal number,
    // since the x is left over. Leading zeros do not mean octal: "010" is 10.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    uint64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, base);
    // The whole text must be used up, so "12 " and "12k" are refused, as are signs and numbers too
    // large for 64 bits. On failure the target keeps its value.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty() || v > max) {
        return false;
    }
    *value = v;
    return true;
}

bool ParseBool(std::string_view text, bool* value) {
    // The words are compared exactly, so "Yes" or "TRUE" is refused and not read as false.
    if (text == "1" || text == "yes" || text == "true") {
        *value = true;
        return true;
    }
    if (text == "0" || text == "no" || text == "false") {
        *value = false;
        return true;
    }
    return false;
}

// "reboot", "upgrade", both joined by ',', "none", or a number for the ability byte.
bool ParseAbilities(std::string_view text, uint8_t* bits) {
    uint64_t number = 0;
    // A number is tried first and taken as the whole byte, including bits that have no word here.
    if (ParseNumber(text, 0xFF, &number)) {
        *bits = static_cast<uint8_t>(number);
        return true;
    }
    if (text == "none") {
        *bits = 0;
        return true;
    }
    uint8_t out = 0;
    while (!text.empty()) {
        const size_t comma = text.find(',');
        // Without a comma, substr takes the rest of the text. Blanks around a word are dropped, so
        // "reboot, upgrade" sets both bits. An empty word between two commas is refused, but a
        // comma at the end is not, because no text is left to read.
        const std::string_view word = Trim(text.substr(0, comma));
        if (word == "reboot") {
            out |= DEV_ABILITY_REBOOT;
        } else if (word == "upgrade") {
            out |= DEV_ABILITY_UPGRADE;
        } else {
            return false;
        }
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    *bits = out;
    return true;
}

bool ParseIpv6(std::string_view text, Ipv6Address* addr) {
    // inet_pton needs a terminated string, which a view does not promise, hence the copy.
    const std::string copy(text);
    return inet_pton(AF_INET6, copy.c_str(), addr->data()) == 1;
}

// What one section has set so far, for the checks at its end.
struct Section {
    DeviceProfile profile;
    size_t line = 0;
    bool haveMac = false;
    bool haveIp = false;
};

// Turns the lines of a fixture into devices. Line is called for each line in order, then Finish,
// then Take. After the first false the reading must end, as the message is already in the caller's
// string, which has to outlive this reader.
class FixtureReader {
public:
    explicit FixtureReader(std::string* error) : m_error(error) {}

    bool Line(const compat::IniLine& line) {
        m_line = line.number;
        switch (line.kind) {
            case compat::IniLine::Kind::Section:
                if (line.name.empty()) {
                    return Fail("a section header is written [name]");
                }
                // A new header is also what ends the section before it, so that one is checked
                // now. Should it fail, the message names the line of its own header, not of this
                // one.
                if (!EndSection()) {
                    return false;
                }
                m_section = Section{};
                m_section->profile.label = std::string(line.name);
                m_section->line = line.number;
                return true;
            case compat::IniLine::Kind::BadSection:
                return Fail("a section header is written [name]");
            case compat::IniLine::Kind::NoEquals:
                return Fail("expected key = value");
            case compat::IniLine::Kind::Entry:
                break;
        }
        if (!m_section) {
            return Fail("a key outside of a [device] section");
        }
        return Set(line.name, line.value);
    }

    bool Finish() {
        // No header follows the last section, so without this call its device would be neither
        // checked nor added.
        if (!EndSection()) {
            return false;
        }
        if (m_devices.empty()) {
            *m_error = "the fixture lists no device";
            return false;
        }
        return true;
    }

    std::vector<DeviceProfile> Take() { return std::move(m_devices); }

private:
    bool Fail(const std::string& what) {
        *m_error = "line " + std::to_string(m_line) + ": " + what;
        return false;
    }

    bool Text(std::string_view key, std::string_view value, size_t limit, std::string* out) {
        // The limit counts bytes, not characters, and a value of exactly that length passes.
        if (value.size() > limit) {
            return Fail(std::string(key) + " longer than " + std::to_string(limit) + " bytes");
        }
        *out = std::string(value);
        return true;
    }

    bool Address(std::string_view key, std::string_view value, uint32_t* out) {
        if (!ParseIpv4(std::string(value), out)) {
            return Fail(std::string(key) + " " + std::string(value) + " is not an IPv4 address");
        }
        return true;
    }

    bool Number(std::string_view key, std::string_view value, uint64_t max, uint64_t* out) {
        if (!ParseNumber(value, max, out)) {
            return Fail(std::string(key) + " " + std::string(value) + " is not a number up to " +
                        std::to_string(max));
        }
        return true;
    }

    bool Set(std::string_view key, std::string_view value) {
        // Keys may come in any order, and a repeated key replaces the earlier value. For that
        // reason only the value itself is judged here, while rules that join several keys, such as
        // gateway with ip and mask, wait for EndSection.
        DeviceProfile& d = m_section->profile;
        uint64_t n = 0;
        bool flag = false;
        if (key == "mac") {
            if (!ParseMac(value, &d.mac)) {
                return Fail("mac " + std::string(value) + " is not six hexadecimal bytes");
            }
            m_section->haveMac = true;
        } else if (key == "ip") {
            if (!Address(key, value, &d.ip)) {
                return false;
            }
            m_section->haveIp = true;
        } else if (key == "mask") {
            return Address(key, value, &d.mask);
        } else if (key == "gateway") {
            return Address(key, value, &d.gateway);
        } else if (key == "ipv6") {
            if (!ParseIpv6(value, &d.ipv6)) {
                return Fail("ipv6 " + std::string(value) + " is not an IPv6 address");
            }
            // Only this key marks the device as having IPv6; a prefix or gateway alone is stored
            // without turning it on.
            d.hasIpv6 = true;
        } else if (key == "ipv6_prefix") {
            // The upper bound also protects the cast below. Each number key passes the largest
            // value its field can take, so no bits are lost on the way from 64 bits.
            if (!Number(key, value, 128, &n)) {
                return false;
            }
            d.ipv6Prefix = static_cast<uint32_t>(n);
        } else if (key == "ipv6_gateway") {
            if (!ParseIpv6(value, &d.ipv6Gateway)) {
                return Fail("ipv6_gateway " + std::string(value) + " is not an IPv6 address");
            }
        } else if (key == "model") {
            return Text(key, value, sizeof(TDevItem::szModel), &d.model);
        } else if (key == "type") {
            if (!Number(key, value, 0xFFFFFFFF, &n)) {
                return false;
            }
            d.typeCode = static_cast<uint32_t>(n);
        } else if (key == "version") {
            return Text(key, value, sizeof(TDevItem::szVersion), &d.version);
        } else if (key == "proto_version") {
            return Text(key, value, sizeof(TDevItem::szProtoVer), &d.protoVersion);
        } else if (key == "serial") {
            return Text(key, value, sizeof(TDevItem::szSerial), &d.serial);
        } else if (key == "name") {
            return Text(key, value, sizeof(TDevItem::szDevName), &d.name);
        } else if (key == "activated") {
            if (!ParseBool(value, &d.activated)) {
                return Fail("activated is yes or no");
            }
        } else if (key == "password") {
            // The command records carry a password in 64 bytes with its terminator.
            return Text(key, value, 63, &d.password);
        } else if (key == "mail") {
            return Text(key, value, sizeof(TDevItem::szMail), &d.mail);
        } else if (key == "recovery_key") {
            if (value.size() != 64) {
                return Fail("recovery_key is 64 hexadecimal digits");
            }
            // Digits 2 * i and 2 * i + 1 make byte i, so a key that starts with "0A" has 10 as its
            // first byte.
            for (size_t i = 0; i < 32; ++i) {
                const int hi = HexDigit(value[2 * i]);
                const int lo = HexDigit(value[2 * i + 1]);
                if (hi < 0 || lo < 0) {
                    return Fail("recovery_key is 64 hexadecimal digits");
                }
                d.recoveryKey[i] = static_cast<uint8_t>(hi * 16 + lo);
            }
        } else if (key == "security_code") {
            return Text(key, value, 63, &d.securityCode);
        } else if (key == "abilities") {
            if (!ParseAbilities(value, &d.ability)) {
                return Fail(
                    "abilities is reboot, upgrade, both joined by a comma, none or a "
                    "number");
            }
            // Set for "none" as well, so a device that states it has no abilities differs from one
            // that says nothing about them.
            d.abilityValid = true;
        } else if (key == "ext_mark") {
            if (!Number(key, value, 0xFFFF, &n)) {
                return false;
            }
            d.extMark = static_cast<uint16_t>(n);
        } else if (key == "upgrade_id") {
            return Text(key, value, sizeof(TDevItem::szUpgradeId), &d.upgradeId);
        } else if (key == "upgrade_flag") {
            if (!Number(key, value, 0xFF, &n)) {
                return false;
            }
            d.upgradeFlag = static_cast<uint8_t>(n);
        } else if (key == "upgrade_time") {
            if (!Number(key, value, 0xFFFFFFFF, &n)) {
                return false;
            }
            d.upgradeTimeSec = static_cast<uint32_t>(n);
        } else if (key == "netsel") {
            if (!Number(key, value, 0xFF, &n)) {
                return false;
            }
            d.netSel = static_cast<uint8_t>(n);
        } else if (key == "dhcp") {
            if (!ParseBool(value, &flag)) {
                return Fail("dhcp is yes or no");
            }
            d.dhcp = flag ? 1 : 0;
        } else if (key == "plat_flag") {
            if (!Number(key, value, 0xFF, &n)) {
                return false;
            }
            d.platFlag = static_cast<uint8_t>(n);
        } else if (key == "model_kind") {
            if (!Number(key, value, 0xFF, &n)) {
                return false;
            }
            // Number checks only the upper end, so zero has to be refused separately.
            if (n == 0) {
                return Fail("model_kind is 1 to 255");
            }
            d.modelKind = static_cast<uint8_t>(n);
        } else if (key == "run_time") {
            if (!Number(key, value, 0xFFFFFFFF, &n)) {
                return false;
            }
            d.runTimeSec = static_cast<uint32_t>(n);
        } else if (key.substr(0, 6) == "fault_") {
            return Fault(key, value);
        } else {
            return Fail("unknown key " + std::string(key));
        }
        return true;
    }

    // A fault knob of the device; the first one gives the device knobs of its own.
    bool Fault(std::string_view key, std::string_view value) {
        DeviceProfile& d = m_section->profile;
        // The knobs are created once, so several fault keys in one section add up instead of each
        // wiping out the last.
        if (!d.faults) {
            d.faults.emplace();
        }
        DiscoveryFaults& f = *d.faults;
        uint64_t n = 0;
        auto flag = [&](bool* out) {
            // Fail always returns false, so the expression is true for a good value, and for a bad
            // one it leaves a message and gives false.
            return ParseBool(value, out) || Fail(std::string(key) + " is yes or no");
        };
        if (key == "fault_no_answer") {
            return flag(&f.ignorePackageCommand);
        }
        if (key == "fault_wrong_password") {
            return flag(&f.wrongPassword);
        }
        if (key == "fault_fetch_refused") {
            return flag(&f.fetch.wrongFtpPassword);
        }
        if (key == "fault_never_returns") {
            return flag(&f.neverReturns);
        }
        if (key == "fault_answer_code") {
            if (!Number(key, value, 0xFFFFFFFF, &n)) {
                return false;
            }
            f.packageAnswerCode = static_cast<uint32_t>(n);
            return true;
        }
        if (key == "fault_result") {
            if (!Number(key, value, 0xFFFFFFFF, &n)) {
                return false;
            }
            f.resultValue = static_cast<uint32_t>(n);
            return true;
        }
        if (key == "fault_cut_after") {
            if (!Number(key, value, UINT64_MAX, &n)) {
                return false;
            }
            f.fetch.cutAfterBytes = n;
            return true;
        }
        return Fail("unknown key " + std::string(key));
    }

    bool EndSection() {
        // There is no open section at the first header or in a file without any, and that is no
        // error here; Finish notices when no device was found.
        if (!m_section) {
            return true;
        }
        Section s = std::move(*m_section);
        m_section.reset();
        // Errors found at the end of a section concern it as a whole, so they are reported at its
        // header and not at the line read last.
        m_line = s.line;
        const DeviceProfile& d = s.profile;
        if (!s.haveMac || !s.haveIp) {
            return Fail("device [" + d.label + "] needs mac and ip");
        }
        if (!IsLoopbackIpv4(d.ip) || (d.ip & 0xFF) == 0 || (d.ip & 0xFF) == 0xFF) {
            return Fail("ip " + Ipv4ToText(d.ip) +
                        " refused: simulated devices live on loopback (127.0.0.0/8), last octet "
                        "1 to 254");
        }
        // The mask is checked before the gateway, whose test takes it as an input.
        if (!IsValidMask(d.mask)) {
            return Fail("mask " + Ipv4ToText(d.mask) + " is not a subnet mask");
        }
        if (!IsValidGatewayFor(d.ip, d.mask, d.gateway)) {
            return Fail("gateway " + Ipv4ToText(d.gateway) + " does not suit ip and mask");
        }
        // The sets span the whole fixture, and insert reports false in second when the value was
        // already there, so a duplicate is found whatever section it stands in.
        if (!m_macs.insert(d.mac).second) {
            return Fail("mac " + MacToText(d.mac.data()) + " is listed twice");
        }
        if (!m_ips.insert(d.ip).second) {
            return Fail("ip " + Ipv4ToText(d.ip) + " is listed twice");
        }
        // This empties the profile that d refers to, so d must not be used afterwards.
        m_devices.push_back(std::move(s.profile));
        return true;
    }

    std::string* m_error;
    size_t m_line = 0;
    std::optional<Section> m_section;
    std::vector<DeviceProfile> m_devices;
    std::set<MacAddress> m_macs;
    std::set<uint32_t> m_ips;
};

}  // namespace

std::optional<std::vector<DeviceProfile>> ParseDeviceFixture(std::string_view text,
                                                             std::string* error) {
    FixtureReader reader(error);
    compat::IniReader ini(text);
    compat::IniLine line;
    while (ini.Next(&line)) {
        // Reading stops at the first bad line, so the caller gets one message and no partial list.
        // On success the error string is left as it was.
        if (!reader.Line(line)) {
            return std::nullopt;
        }
    }
    if (!reader.Finish()) {
        return std::nullopt;
    }
    return reader.Take();
}

std::optional<std::vector<DeviceProfile>> ReadDeviceFixture(const std::string& path,
                                                            std::string* error) {
    const std::optional<std::string> text = compat::ReadIniFile(path);
    if (!text) {
        *error = "cannot read the fixture " + path;
        return std::nullopt;
    }
    return ParseDeviceFixture(*text, error);
}

// Apart from the address, which counts up from firstIp, the varied values are worked out from the
// index, so the same options give the same devices each time and a test can tell in advance what
// device i looks like.
std::vector<DeviceProfile> GenerateDevices(const GenerateOptions& options) {
    static const char* const kModels[] = {"VYK-IPC2120", "VYK-IPC3341", "NVR-3208", "PTZ-5230"};
    std::vector<DeviceProfile> devices;
    devices.reserve(options.count);
    uint32_t ip = options.firstIp;
    for (size_t i = 0; i < options.count; ++i) {
        while ((ip & 0xFF) == 0 || (ip & 0xFF) == 0xFF) {
            ++ip;
        }
        DeviceProfile d;
        char text[64];
        std::snprintf(text, sizeof(text), "dev%zu", i);
        d.label = text;
        // The first byte marks a locally administered unicast address, so it cannot clash with one
        // assigned to a vendor. The last three bytes carry the index: device 258 ends in 00, 01,
        // 02. Addresses repeat only after 16777216 devices.
        d.mac = {0x02,
                 0x53,
                 0x49,
                 static_cast<uint8_t>(i >> 16),
                 static_cast<uint8_t>(i >> 8),
                 static_cast<uint8_t>(i)};
        d.ip = ip++;
        d.mask = 0xFF000000;
        d.gateway = 0x7F0000FE;  // 127.0.0.254
        // Every fourth device carries a type code and no model text, so both ways of naming a kind
        // of device occur. Device 3 gets 0x00010003, and so does device 19, since 19 % 16 is 3.
        if (i % 4 == 3) {
            d.typeCode = 0x00010000u + static_cast<uint32_t>(i % 16);
        } else {
            d.model = kModels[i % 4];
        }
        std::snprintf(text, sizeof(text), "7.1.%zu.%zu", i % 12, i % 200);
        d.version = text;
        d.protoVersion = "1.0.0.0";
        // The remainder keeps the number at seven digits, so the serial has a fixed length; it
        // starts over at device 10000000.
        std::snprintf(text, sizeof(text), "SIM%07zu", i % 10000000);
        d.serial = text;
        std::snprintf(text, sizeof(text), "Camera %zu", i);
        d.name = text;
        // Devices 9, 19, 29 and so on are not activated, and these get no password.
        d.activated = i % 10 != 9;
        if (d.activated) {
            d.password = kGeneratedPassword;
        }
        std::snprintf(text, sizeof(text), "dev%zu@example.com", i);
        d.mail = text;
        for (size_t k = 0; k < d.recoveryKey.size(); ++k) {
            // The bytes differ from device to device and along the key. For device 10, byte 5 is
            // 310 + 35 = 345, of which the low eight bits are 89.
            d.recoveryKey[k] = static_cast<uint8_t>((i * 31 + k * 7) & 0xFF);
        }
        std::snprintf(text, sizeof(text), "SC%06zu", i % 1000000);
        d.securityCode = text;
        d.abilityValid = true;
        // Every eighth device, starting with 7, can be upgraded but not rebooted, which gives
        // callers a case where one of the two is missing.
        d.ability = i % 8 == 7 ? DEV_ABILITY_UPGRADE : (DEV_ABILITY_REBOOT | DEV_ABILITY_UPGRADE);
        d.extMark = i % 5 == 4 ? 0 : DEV_EXT_MARK;
        std::snprintf(text, sizeof(text), "HW%04zu", i % 7);
        d.upgradeId = text;
        d.upgradeFlag = 1;
        // The times go round through 300, 500, 700 and 900 seconds.
        d.upgradeTimeSec = 300 + static_cast<uint32_t>(i % 4) * 200;
        d.runTimeSec = static_cast<uint32_t>(i * 13 % 86400);
        // Zero turns IPv6 off and must be tested first, as the remainder by zero is undefined.
        // With any other value device 0 has IPv6, then every ipv6Every-th one.
        if (options.ipv6Every != 0 && i % options.ipv6Every == 0) {
            d.hasIpv6 = true;
            d.ipv6 = {0x20, 0x01, 0x0D, 0xB8};
            d.ipv6[12] = static_cast<uint8_t>(d.ip >> 24);
            d.ipv6[13] = static_cast<uint8_t>(d.ip >> 16);
            d.ipv6[14] = static_cast<uint8_t>(d.ip >> 8);
            d.ipv6[15] = static_cast<uint8_t>(d.ip);
            d.ipv6Gateway = {0x20, 0x01, 0x0D, 0xB8};
            d.ipv6Gateway[15] = 1;
        }
        devices.push_back(std::move(d));
    }
    return devices;
}

}  // namespace devsim
