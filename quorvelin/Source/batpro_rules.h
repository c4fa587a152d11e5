#pragma once
// The rules of the batch pages that need no window: the password rule of the pages that set a
// new password, the mail rule of the activation page, and the order of two devices in a batch
// list.
#include <QString>

#include <string_view>

#include "devitem.h"

// The language key (BatchPro.xml) of the first rule a new password and its confirmation break,
// or nullptr when the password is acceptable: the two entries must be equal ("pwdtwo"), 8 to 16
// characters long ("pwdlen"), and made of digits, letters A-Z/a-z and the characters
// "-_@.,#$*~!" only, with at least two of these three classes ("pwdformat").
const char* PasswordRuleFailure(const QString& newPwd, const QString& confirm);

// Whether a mail address for the activation of new devices is acceptable: at least 5
// characters; a letter A-Z/a-z or a digit first; then only such letters, digits and "-._@";
// exactly one '@', with 1 to 3 dots after it; not ending in '.'; neither "@." nor ".@".
bool MailRuleAccepts(const QString& mail);

// Compares two devices of a batch list by a logical column A to H: negative, zero or positive
// for an ascending order. Addresses compare as unsigned numbers (IPv6 when both devices have one
// set, word by word as stored; otherwise IPv4); the operation column compares the texts of the
// two rows' cells (operaA, operaB), without regard to case. unknownText is the display type of a
// device without a known model.
int CompareBatchRecords(const TDevItem& a, const TDevItem& b, int logicalCol, const QString& operaA,
                        const QString& operaB, std::string_view unknownText);
