#pragma once

#include <QString>

// The cipher of passwords kept in the registry and in session files. Its texts must stay
// readable by every installation, so the algorithm (MD5-derived DES key, ECB, zero padding,
// lower-case hex) never changes.

// Returns 16 hex digits per eight characters; an empty password gives an empty text.
// Throws TException "Error: the last char is NULL char." when the password ends with U+0000.
QString EncryptPassword(const QString& password);

// Reverses EncryptPassword; trailing U+0000 padding is dropped.
// Throws TException "Error: not a Hex String" when the text holds a character that is no hex digit,
// and "Error: the stored password is not a whole number of cipher blocks" when its length is not a
// multiple of 16 digits: a cut text would otherwise decipher to a shorter, wrong password.
QString DecryptPassword(const QString& stored);
