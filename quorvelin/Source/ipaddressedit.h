#pragma once
// An edit box for one IPv4 address in dotted form. Each of the four numbers takes 0 to 255; a
// number left blank reads 0, and a blank box reads as the address 0.
#include <QLineEdit>

#include <cstdint>

class CIpAddressEdit : public QLineEdit {
public:
    explicit CIpAddressEdit(QWidget* parent = nullptr);

    // Shows the address (host order, first number in the most significant byte); 0 clears the
    // box.
    void SetAddress(uint32_t address);

    // Reads the address into *address (blank numbers as 0) and returns how many of the four
    // numbers are filled in.
    int GetAddress(uint32_t* address) const;

    void ClearAddress() { clear(); }
    bool IsBlank() const;
};
