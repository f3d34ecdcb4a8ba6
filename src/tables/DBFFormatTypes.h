#pragma once

#include "dbf/DBFTypes.h"

#include <QString>

#include <optional>

// The field a DBF type text ("varchar(50)", "integer", "datetime", "blob") becomes in a table of
// one format: the closest type the format accepts that holds every value the type text stands for,
// read from the store's per-format field facts.
struct TDBFFieldChoice {
    char Letter = 0;
    int Width = 0;
    int Decimals = 0;
    QString TypeText; // what the CREATE TABLE statement carries
};

// bytesPerCharacter: the most bytes one character takes in the table's code page (2 for the
// double-byte code pages): C fields count bytes, so char(n) needs n times as many.
// The field chosen for DOUBLE and FLOAT columns: "text" or empty (letter 0: the exact text),
// "N(w,d)" or "F(w,d)"; std::nullopt for any other text.
struct TDoubleFieldChoice {
    char Letter = 0;
    int Width = 0;
    int Decimals = 0;
};
std::optional<TDoubleFieldChoice> DoubleFieldChoice(const QString& text);

TDBFFieldChoice ChooseDBFFieldType(const QString& typeText, TDBFFormat format, int bytesPerCharacter = 1);
