#pragma once
// A field of a packed record may sit at any address: checks compare a copy of it, never bind a
// reference to it (EXPECT_EQ takes its arguments by reference).

template <typename T>
T Copy(T field) {
    return field;
}
