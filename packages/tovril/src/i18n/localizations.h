#pragma once

// The kit's own texts for one locale. Until more languages exist the kit carries the English
// table; an application that registers another table below a widget (with
// TovrilLocalizations::provide) has its texts used there.

#include <QString>

#include <map>
#include <memory>

class QWidget;

namespace tovril {

// The labels of a text input's right-click menu.
struct TovrilInputLocalizations {
    QString cut;
    QString copy;
    QString paste;
    QString selectAll;
    friend bool operator==(const TovrilInputLocalizations&, const TovrilInputLocalizations&) = default;
};

// The texts of one locale, by key ("input.cut"); sub-tables are made on first use and kept.
class TovrilLocalizationsData {
public:
    explicit TovrilLocalizationsData(std::map<QString, QString> texts);

    // The English table.
    [[nodiscard]] static std::shared_ptr<const TovrilLocalizationsData> english();

    // The text of `key`, or the English one when this table lacks it.
    [[nodiscard]] QString text(const QString& key) const;
    [[nodiscard]] const TovrilInputLocalizations& input() const;

private:
    std::map<QString, QString> m_texts;
    mutable std::unique_ptr<TovrilInputLocalizations> m_input;
};

class TovrilLocalizations {
public:
    // The table registered above `context`, else the English one; never null.
    [[nodiscard]] static std::shared_ptr<const TovrilLocalizationsData> of(const QWidget* context);
    // Registers `table` for everything below `host`.
    static void provide(QWidget* host, std::shared_ptr<const TovrilLocalizationsData> table);
};

} // namespace tovril
