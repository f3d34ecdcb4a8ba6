#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

#include <vector>

// Turns the month names and AM/PM words of the user's locale into English ones, and month names
// into month numbers. Letter case counts except in MonthNumber.
class TDateLocaleTranslator {
public:
    explicit TDateLocaleTranslator(const QLocale& locale = QLocale());

    // The locale's words for 11:00 and 13:00.
    const QStringList& LocalAmPm() const { return FLocalAmPm; }
    // The locale's short month names, January first.
    const QStringList& LocalMonths() const { return FLocalMonths; }
    // "jan" .. "dec".
    static const QStringList& EnglishMonths();

    bool ContainsLocalAmPm(const QString& text) const;
    QString ReplaceLocalAmPm(const QString& text) const;
    bool ContainsLocalMonth(const QString& text) const;
    QString ReplaceLocalMonths(const QString& text) const;
    // "Mar" -> "3"; a word that names no month stays text (and reads as month 1).
    QString MonthNumber(const QString& word) const;

private:
    QStringList FLocalAmPm;
    QStringList FLocalMonths;
    // Month indexes with the longest local names first, so "11月" is not taken for "1月".
    std::vector<int> FReplaceOrder;
};
