#pragma once

#include <QString>

#include <optional>

// What a table file's header says about it, for reports: its format, by the version byte, and its
// code page, by the language-driver byte.
struct TDBFFileFacts {
    int VersionByte = 0;
    int LanguageDriver = 0;
    QString Format; // "dfdBaseIII" ...; empty when the version byte names none
    int CodePage = 0; // the Windows code page; 0 when the byte names none
};

// std::nullopt when the file cannot be read or is shorter than a header.
std::optional<TDBFFileFacts> ReadDBFFileFacts(const QString& path);
