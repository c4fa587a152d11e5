#pragma once
// Records between guard bytes for the round trips and hostile replies of the camera exports: a
// get writes into the record and must leave the guards alone; a set's record is read back and
// compared byte for byte with what is expected.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "devsim/camera_model.h"
#include "e2e_camera_fixture.h"

namespace e2etest {

inline constexpr unsigned char kGuardByte = '#';
inline constexpr size_t kGuardBytes = 32;

// size bytes between two guards, all filled with the guard byte at first.
class GuardedBytes {
public:
    explicit GuardedBytes(size_t size)
        : m_bytes(size + 2 * kGuardBytes, kGuardByte), m_size(size) {}
    void* get() { return m_bytes.data() + kGuardBytes; }
    const unsigned char* data() const { return m_bytes.data() + kGuardBytes; }
    size_t size() const { return m_size; }
    // Whether no byte outside the record changed.
    bool GuardsKept() const {
        for (size_t i = 0; i < kGuardBytes; ++i) {
            if (m_bytes[i] != kGuardByte || m_bytes[kGuardBytes + m_size + i] != kGuardByte) {
                return false;
            }
        }
        return true;
    }

private:
    std::vector<unsigned char> m_bytes;
    size_t m_size;
};

// A copy of the guarded bytes as a record (packed records are read from the copy, so that no
// reference binds to a misaligned member).
template <typename T>
T RecordOf(const GuardedBytes& bytes) {
    T out;
    std::memcpy(&out, bytes.data(), sizeof(out));
    return out;
}

// A record of type T between guards; read through copies (see RecordOf).
template <typename T>
class GuardedRecord : public GuardedBytes {
public:
    GuardedRecord() : GuardedBytes(sizeof(T)) {}
    T* ptr() { return static_cast<T*>(get()); }
    T info() const { return RecordOf<T>(*this); }
};

// A get's record between guards and the outputs a get writes beside it: the record's length, a
// text buffer of TextBytes and the text's length, and the error variable, each preset to a value
// no call writes.
template <typename T, size_t TextBytes>
struct GuardedGet : GuardedRecord<T> {
    int32_t infoLen = kUntouched;
    char capText[TextBytes] = {};
    int32_t capTextLen = kUntouched;
    int32_t error = kUntouched;
};

// Whether the first n bytes all hold the value (0 once cleared, kGuardByte while untouched).
inline bool BytesAre(const GuardedBytes& bytes, size_t n, unsigned char value) {
    for (size_t i = 0; i < n; ++i) {
        if (bytes.data()[i] != value) {
            return false;
        }
    }
    return true;
}

// The first byte where two records differ, as a message ("" when equal).
inline std::string FirstDifference(const void* got, const void* want, size_t size) {
    const auto* a = static_cast<const unsigned char*>(got);
    const auto* b = static_cast<const unsigned char*>(want);
    for (size_t i = 0; i < size; ++i) {
        if (a[i] != b[i]) {
            return "byte " + std::to_string(i) + ": got " + std::to_string(a[i]) + ", want " +
                   std::to_string(b[i]);
        }
    }
    return {};
}

// A get export called with a record (and the caller's error variable).
struct GetCall {
    const char* name;
    const char* path;  // for the fault knobs
    size_t size;       // of the record
    std::function<int(void* record, int* error)> call;
    const char* root = nullptr;  // the reply's element: without it the record is all zero
};

// Runs every get against the hostile replies that any of them must survive: the device's
// error status, a cut body and bodies too large for the buffer give their error codes; long
// texts, missing elements, words for numbers and long lists give a bounded record (or, for a
// reply beyond the buffer, 9). Guards are checked every time.
inline void ExpectHostileRepliesBounded(devsim::CameraModel& model,
                                        const std::vector<GetCall>& gets) {
    const struct {
        const char* name;
        devsim::ModelFaults faults;
        int result;  // -1: 1, or 0 with 9
        int error;
    } cases[] = {
        {"error status", {.errorStatus = 5}, 0, 5},
        {"a truncated body", {.truncated = true}, 0, 9},
        {"texts beyond the buffer", {.longTexts = 50000}, 0, 9},
        {"over-long texts", {.longTexts = 300}, -1, 0},
        {"a word for a number", {.numberText = "abc"}, 1, 0},
        {"a number beyond 32 bits", {.numberText = "99999999999"}, 1, 0},
        {"a negative number", {.numberText = "-7"}, 1, 0},
        {"long lists", {.itemCount = 200}, -1, 0},
        {"a missing list item", {.omitElement = "chn"}, 1, 0},
        {"missing texts", {.omitElement = "name"}, 1, 0},
    };
    for (const GetCall& get : gets) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(get.name) + ": " + c.name);
            model.SetFaults(get.path, c.faults);
            GuardedBytes record(get.size);
            int error = -77;
            const int result = get.call(record.get(), &error);
            EXPECT_TRUE(record.GuardsKept());
            if (c.result == -1) {
                EXPECT_TRUE(result == 1 || (result == 0 && error == 9)) << result << " " << error;
            } else {
                EXPECT_EQ(result, c.result);
                EXPECT_EQ(error, c.result == 1 ? -77 : c.error);
            }
        }
        if (get.root != nullptr) {
            SCOPED_TRACE(std::string(get.name) + ": no " + get.root);
            model.SetFaults(get.path, {.omitElement = get.root});
            GuardedBytes record(get.size);
            int error = -77;
            EXPECT_EQ(get.call(record.get(), &error), 1);
            EXPECT_EQ(error, -77);
            EXPECT_TRUE(record.GuardsKept());
            const std::vector<unsigned char> zero(get.size, 0);
            EXPECT_EQ(FirstDifference(record.data(), zero.data(), get.size), "");
        }
        model.ClearFaults();
    }
}

// The exports of a family whose records go both ways: a get and a set of one record type.
template <typename T>
using RecordFn = int (*)(int*, T*, int, int*);
template <typename T>
using ConstRecordFn = int (*)(int*, const T*, int, int*);

class E2eRecords : public E2eCamera {
protected:
    // Sets each record and reads it back: equal, byte for byte, to the record as expect makes it
    // (for what the camera keeps of its own).
    template <typename T, typename Expect>
    void ExpectRoundTrips(const char* set, const char* get, const std::vector<T>& records,
                          Expect expect) {
        const auto setFn = Sym<ConstRecordFn<T>>(set);
        const auto getFn = Sym<RecordFn<T>>(get);
        ASSERT_TRUE(setFn && getFn);
        for (size_t i = 0; i < records.size(); ++i) {
            SCOPED_TRACE(std::string(set) + " record " + std::to_string(i));
            int error = kUntouched;
            ASSERT_EQ(setFn(&handle, &records[i], 0, &error), 1)
                << error << " " << camera->Model().LastProblem();
            T got;
            std::memset(&got, 0x5A, sizeof(got));
            ASSERT_EQ(getFn(&handle, &got, 0, &error), 1) << error;
            T want = records[i];
            expect(want);
            EXPECT_EQ(FirstDifference(&got, &want, sizeof(T)), "");
            EXPECT_EQ(error, kUntouched);
        }
    }

    // A get of a record for ExpectHostileRepliesBounded.
    template <typename T>
    GetCall Get(const char* name, const char* path, const char* root, size_t size = sizeof(T)) {
        const auto fn = Sym<RecordFn<T>>(name);
        return {name, path, size,
                [this, fn](void* r, int* e) { return fn(&handle, static_cast<T*>(r), 0, e); },
                root};
    }
};

}  // namespace e2etest
