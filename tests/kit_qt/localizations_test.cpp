/*
 * Checks how a language request becomes a table of interface texts, and that those texts reach a
 * running application. The first tests resolve requests to a locale, then compare building a table
 * at once with building it on a later event loop turn. The next group turns the raw translation
 * rows into maps and compares them with the finished tables, a fixture file and the writing system
 * of each language. The last test opens an application window, switches its locale and reads the
 * labels of the input's context menu. Tests that await a table run the event loop, so they need a
 * live Qt application.
 */
#include "packages/tovril/src/app/tovril_app.h"
#include "packages/tovril/src/foundation/test_ticker.h"
#include "packages/tovril/src/i18n/localizations.h"
#include "packages/tovril/src/i18n/localizations_delegate.h"
#include "packages/tovril/src/i18n/translation_table.h"
#include "packages/tovril/src/theme/data_dump.h"
#include "packages/tovril/src/widgets/context_menu.h"
#include "packages/tovril/src/widgets/input.h"
#include "packages/tovril/src/widgets/text.h"
#include "tests/kit_qt/pointer_support.h"

#include <QApplication>
#include <QClipboard>
#include <QCoro/QCoroTask>
#include <QFile>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace tovril {
namespace {

// The list is made on the first call and keeps the order of kTranslationKeys. That order matters:
// a key's position here is also its index in a row's cells, and
// EveryRowAnswersItsKeysAndEnglishTheRest uses it to tell translated keys from English-only ones.
const QStringList& allKeys()
{
    static const QStringList keys = [] {
        QStringList list;
        for (const char* key : kTranslationKeys)
            list << QString::fromLatin1(key);
        return list;
    }();
    return keys;
}

// An unknown key gives a null string instead of an error. English can be built without a load
// before it, so this works at any point in a test.
QString englishText(const QString& key) { return (*buildSync(TovrilLocale::en))[key].value_or(QString()); }

std::shared_ptr<const TovrilLocalizationsData> built(TovrilLocale locale)
{
    // waitFor runs a nested event loop until the task finishes, so other pending events may be
    // handled during this call.
    return QCoro::waitFor(build(locale));
}

// Every cell as a table answers it: locale code → key → text, for the keys the row has.
std::map<QString, std::map<QString, QString>> ownCells()
{
    std::map<QString, std::map<QString, QString>> cells;
    for (const TranslationRow& row : translationRows()) {
        for (std::size_t i = 0; i < kTranslationKeyCount; ++i) {
            // A null cell is skipped, not stored as empty text. A key missing from the inner map
            // therefore means that the row has no text of its own, which the tests below check
            // with count().
            if (row.cells[i])
                cells[QString::fromLatin1(row.code)][allKeys()[int(i)]] = QString::fromUtf8(row.cells[i]);
        }
    }
    return cells;
}

TEST(kit_locale, ResolvesARequestByLanguage)
{
    // Script and country do not change the result: zh with TW and zh with Hant both give zh. The
    // older codes iw, in and mo lead to he, id and ro. Language codes match by exact case, so "JA"
    // is not Japanese and ends at English, as do "xx" and an empty code.
    const GlobalTovrilLocalizations delegate;
    struct Case {
        TovrilLocaleRequest request;
        TovrilLocale expected;
    };
    const Case cases[] = {
        { { QStringLiteral("en"), {}, QStringLiteral("US") }, TovrilLocale::en },
        { { QStringLiteral("iw") }, TovrilLocale::he },
        { { QStringLiteral("in") }, TovrilLocale::id },
        { { QStringLiteral("mo") }, TovrilLocale::ro },
        { { QStringLiteral("is") }, TovrilLocale::icelandic },
        { { QStringLiteral("de"), {}, QStringLiteral("CH") }, TovrilLocale::de },
        { { QStringLiteral("gsw") }, TovrilLocale::gsw },
        { { QStringLiteral("zh"), {}, QStringLiteral("TW") }, TovrilLocale::zh },
        { { QStringLiteral("zh"), QStringLiteral("Hant") }, TovrilLocale::zh },
        { { QStringLiteral("nb") }, TovrilLocale::nb },
        { { QStringLiteral("no") }, TovrilLocale::no },
        { { QStringLiteral("fil") }, TovrilLocale::fil },
        { { QStringLiteral("tl") }, TovrilLocale::tl },
        { { QStringLiteral("or") }, TovrilLocale::odia },
        { { QStringLiteral("my"), {}, QStringLiteral("BU") }, TovrilLocale::my },
        { { QStringLiteral("EN") }, TovrilLocale::en },
        { { QStringLiteral("xx") }, TovrilLocale::en },
        { { QStringLiteral("JA") }, TovrilLocale::en },
        { { QString() }, TovrilLocale::en },
    };
    for (const Case& c : cases) {
        const QString name
            = c.request.languageCode + "-" + c.request.scriptCode + "-" + c.request.countryCode;
        // Even an unknown language counts as supported, because resolve answers it with English.
        EXPECT_TRUE(delegate.isSupported(c.request)) << name.toStdString();
        EXPECT_EQ(delegate.resolve(c.request), c.expected) << name.toStdString();
        // load must reach the same locale as resolve, so the table's own locale is compared with
        // the same expected value.
        EXPECT_EQ(QCoro::waitFor(delegate.load(c.request))->locale(), c.expected) << name.toStdString();
    }
    EXPECT_FALSE(delegate.shouldReload(delegate));

    // Canonical codes are worked out on request: iw reads as he and BU as MM, while the stored
    // fields stay as they were.
    const TovrilLocaleRequest old { QStringLiteral("iw"), {}, QStringLiteral("BU") };
    EXPECT_EQ(old.canonicalLanguageCode(), QStringLiteral("he"));
    EXPECT_EQ(old.canonicalCountryCode(), QStringLiteral("MM"));
    EXPECT_EQ(old.languageCode, QStringLiteral("iw")) << "the request keeps what it was given";

    // The script is filled in although the QLocale was made from language and country alone, so
    // the expected request has to name Latn.
    EXPECT_EQ(TovrilLocaleRequest::fromQLocale(QLocale(QLocale::German, QLocale::Switzerland)),
        (TovrilLocaleRequest { QStringLiteral("de"), QStringLiteral("Latn"), QStringLiteral("CH") }));
    // These two enumerators are not spelled like their codes, so a code has to come from
    // languageCode and not from the enumerator's name.
    EXPECT_EQ(languageCode(TovrilLocale::icelandic), QStringLiteral("is"));
    EXPECT_EQ(languageCode(TovrilLocale::odia), QStringLiteral("or"));
}

TEST(kit_locale, EnglishIsCompleteAtOnceOtherLocalesArriveLater)
{
    // A separate set of units keeps this test independent of what other tests have loaded. With
    // shared units Romanian might already be there, and the checks for "not loaded" would depend
    // on test order.
    TovrilLocaleUnits units;
    const GlobalTovrilLocalizations delegate;

    // English: load answers before it returns; build still delivers on a later turn.
    auto english = delegate.load({ QStringLiteral("en"), {}, QStringLiteral("US") }, units);
    EXPECT_TRUE(english.isReady());
    auto englishBuild = build(TovrilLocale::en, units);
    EXPECT_FALSE(englishBuild.isReady());
    EXPECT_EQ(QCoro::waitFor(std::move(englishBuild))->locale(), TovrilLocale::en);

    // Another locale cannot be made at once before it was loaded, and the error names it.
    EXPECT_FALSE(units.isLoaded(TovrilLocale::ro));
    // The failure line is reached if nothing is thrown. An exception of another type passes this
    // catch and fails the test through the test framework.
    try {
        (void)buildSync(TovrilLocale::ro, units);
        ADD_FAILURE() << "a locale that was never loaded was built at once";
    } catch (const TovrilLocaleNotLoaded& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QStringLiteral("\"ro\""))) << error.what();
    }
    // The request uses the old code mo, so this also shows that load resolves the code before it
    // picks what to load: the units then report ro as loaded.
    auto romanian = delegate.load({ QStringLiteral("mo") }, units);
    EXPECT_FALSE(romanian.isReady()) << "a locale other than English arrives on a later turn";
    const auto table = QCoro::waitFor(std::move(romanian));
    EXPECT_EQ(table->locale(), TovrilLocale::ro);
    EXPECT_TRUE(units.isLoaded(TovrilLocale::ro));

    // Once loaded: made at once, and every build makes a new table.
    const auto again = buildSync(TovrilLocale::ro, units);
    // Shared pointers compare by address, so this asks for two separate tables; the next check
    // shows that their contents agree.
    EXPECT_NE(again, table);
    EXPECT_EQ((*again)[QStringLiteral("input.paste")], (*table)[QStringLiteral("input.paste")]);
    EXPECT_FALSE(build(TovrilLocale::ro, units).isReady()) << "a build always delivers later";
    // Both temporary tables live until the whole statement ends, so the second cannot take over
    // the first one's address and look equal by chance.
    EXPECT_NE(buildSync(TovrilLocale::en, units), buildSync(TovrilLocale::en, units));
}

TEST(kit_locale, LookupFallsBackToEnglish)
{
    const auto romanian = built(TovrilLocale::ro);
    // Romanian has no cell of its own for this key and answers with the English text. A key that
    // English lacks too gives nullopt, never the key itself.
    EXPECT_EQ((*romanian)[QStringLiteral("pagination.next")], QStringLiteral("Next"));
    EXPECT_EQ((*romanian)[QStringLiteral("input.paste")], QStringLiteral("Lipește"));
    EXPECT_EQ((*romanian)[QStringLiteral("input.unknown")], std::nullopt);
    EXPECT_EQ((*romanian)[QString()], std::nullopt);
    const auto english = buildSync(TovrilLocale::en);
    EXPECT_EQ((*english)[QStringLiteral("input.unknown")], std::nullopt);
    EXPECT_EQ((*english)[QStringLiteral("pagination.morePages")], QStringLiteral("More pages"));
    EXPECT_EQ((*english)[QStringLiteral("Input.Paste")], std::nullopt) << "keys compare exactly";

    // The input group is made once per table.
    const TovrilInputLocalizations* first = &romanian->input();
    // Comparing addresses shows that the second call returns the same object. The pointer stays
    // usable because romanian keeps the table alive.
    EXPECT_EQ(&romanian->input(), first);
    EXPECT_EQ(first->paste, QStringLiteral("Lipește"));

    EXPECT_EQ(built(TovrilLocale::icelandic)->locale(), TovrilLocale::icelandic);
    EXPECT_EQ(
        (*built(TovrilLocale::icelandic))[QStringLiteral("keyboardToolbar.done")], QStringLiteral("Lokið"));

    // Without a table registered above, `of` makes a new English one each time.
    QWidget alone;
    const auto fallback = TovrilLocalizations::of(&alone);
    EXPECT_EQ(fallback->locale(), TovrilLocale::en);
    // fallback still holds the first table, so a different address proves that a second one was
    // made.
    EXPECT_NE(TovrilLocalizations::of(&alone), fallback);
    EXPECT_EQ(fallback->input(),
        (TovrilInputLocalizations { QStringLiteral("Cut"), QStringLiteral("Copy"), QStringLiteral("Paste"),
            QStringLiteral("Select All") }));
}

TEST(kit_translation, EveryRowAnswersItsKeysAndEnglishTheRest)
{
    // English comes first, then the codes in alphabetical order. The space at the end of the first
    // two pieces is needed: without it, split would read "hu" and "hy" as the single code "huhy".
    const QStringList expectedOrder = QStringLiteral(
        "en af am ar as az be bg bn bo bs ca cs cy da de el es et eu fa fi fil fr ga gl gsw gu he hi hr hu "
        "hy id is it ja ka kk km kn ko ky lo lt lv mk ml mn mr ms my nb ne nl no or pa pl ps pt ro ru si sk "
        "sl sq sr sv sw ta te th tl tr ug uk ur uz vi zh zu")
                                          .split(' ');
    QStringList order;
    for (TovrilLocale locale : allTovrilLocales())
        order << languageCode(locale);
    EXPECT_EQ(order, expectedOrder);

    const auto cells = ownCells();
    int texts = 0;
    for (TovrilLocale locale : allTovrilLocales()) {
        const QString code = languageCode(locale);
        const auto table = built(locale);
        // at() throws if the locale has no row. The reference points into cells, which therefore
        // has to stay unchanged during the loop.
        const std::map<QString, QString>& own = cells.at(code);
        texts += int(own.size());
        for (int i = 0; i < allKeys().size(); ++i) {
            const QString& key = allKeys()[i];
            const std::optional<QString> text = (*table)[key];
            // This has to be an ASSERT, because the lines below dereference text.
            ASSERT_TRUE(text.has_value()) << code.toStdString() << " " << key.toStdString();
            EXPECT_FALSE(text->trimmed().isEmpty()) << code.toStdString() << " " << key.toStdString();
            // The first kTranslatedKeyCount keys need a cell in every row; the keys after them
            // belong to English alone. A new key placed on the wrong side of that boundary fails
            // here for the other locales.
            if (locale == TovrilLocale::en || i < int(kTranslatedKeyCount)) {
                EXPECT_TRUE(own.count(key)) << code.toStdString() << " lacks " << key.toStdString();
                // The count check above does not stop the test, so a missing key is compared with
                // an empty string here instead of making at() throw.
                EXPECT_EQ(*text, own.count(key) ? own.at(key) : QString()) << code.toStdString();
            } else {
                EXPECT_FALSE(own.count(key))
                    << code.toStdString() << " has the English-only " << key.toStdString();
                EXPECT_EQ(*text, englishText(key)) << code.toStdString() << " " << key.toStdString();
            }
        }
        // The input group is the row's own cells.
        const TovrilInputLocalizations& input = table->input();
        EXPECT_EQ(input,
            (TovrilInputLocalizations { own.at(QStringLiteral("input.cut")),
                own.at(QStringLiteral("input.copy")), own.at(QStringLiteral("input.paste")),
                own.at(QStringLiteral("input.selectAll")) }))
            << code.toStdString();
    }
    // The sum is all keys for English plus kTranslatedKeyCount for each of the other 81 locales.
    // For example, 17 keys with 11 translated would give 17 + 81 × 11 = 908. Adding a locale or a
    // key changes this number.
    EXPECT_EQ(texts, 908);
}

TEST(kit_translation, CellsTheTableFixesAreExact)
{
    // The directory macro is joined to the path as adjacent string literals, so the build has to
    // define it as a quoted string.
    QFile file(QStringLiteral(CORVANE_FIXTURES_DIR "/kit/translation_given_cells.tsv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    const auto cells = ownCells();
    int compared = 0;
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n')) {
        // Skips comment lines and the empty piece that split leaves after a final line break.
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QStringList parts = line.split('\t');
        // A line holds language code, key and text, separated by tabs. A tab inside the text would
        // make a fourth part and stop the test.
        ASSERT_EQ(parts.size(), 3) << line.toStdString();
        ASSERT_TRUE(cells.count(parts[0])) << parts[0].toStdString();
        const auto& row = cells.at(parts[0]);
        ASSERT_TRUE(row.count(parts[1])) << line.toStdString();
        // Byte for byte: right-to-left texts gain no direction marks, nothing is normalised.
        EXPECT_EQ(row.at(parts[1]).toUtf8(), parts[2].toUtf8()) << line.toStdString();
        ++compared;
    }
    // Without this count, a shortened or empty fixture would pass, since the loop would simply
    // compare less.
    EXPECT_EQ(compared, 185) << "the fixture holds every fixed cell";

    // Rows that are alike by design.
    EXPECT_EQ(cells.at(QStringLiteral("nb")), cells.at(QStringLiteral("no")));
    const auto nb = built(TovrilLocale::nb);
    const auto no = built(TovrilLocale::no);
    for (const QString& key : allKeys())
        EXPECT_EQ((*nb)[key], (*no)[key]) << key.toStdString();
    // Collecting the differing keys, instead of stopping at the first, lets one comparison state
    // both that this key differs between fil and tl and that no other does.
    QStringList differing;
    for (const QString& key : allKeys()) {
        if ((*built(TovrilLocale::fil))[key] != (*built(TovrilLocale::tl))[key])
            differing << key;
    }
    EXPECT_EQ(differing, QStringList { QStringLiteral("keyboardToolbar.done") });
}

TEST(kit_translation, CellsAreWrittenInTheirLanguagesScript)
{
    using S = QChar::Script;
    std::map<QString, std::set<S>> scripts;
    // Takes codes separated by spaces and gives each its own copy of the allowed scripts. A code
    // assigned twice keeps the later set.
    auto assign = [&](const char* codes, std::set<S> allowed) {
        for (const QString& code : QString::fromLatin1(codes).split(' '))
            scripts[code] = allowed;
    };
    assign(
        "en af az bs ca cs cy da de es et eu fi fil fr ga gl gsw hr hu id is it lt lv ms nb nl no pl pt ro "
        "sk sl sq sv sw tl tr uz vi zu",
        { S::Script_Latin });
    assign("be bg kk ky mk mn ru sr uk", { S::Script_Cyrillic });
    assign("ar fa ps ug ur", { S::Script_Arabic });
    assign("as bn", { S::Script_Bengali });
    assign("hi mr ne", { S::Script_Devanagari });
    assign("ja", { S::Script_Han, S::Script_Hiragana, S::Script_Katakana });
    assign("zh", { S::Script_Han });
    const std::pair<const char*, S> single[] = { { "am", S::Script_Ethiopic }, { "bo", S::Script_Tibetan },
        { "el", S::Script_Greek }, { "gu", S::Script_Gujarati }, { "he", S::Script_Hebrew },
        { "hy", S::Script_Armenian }, { "ka", S::Script_Georgian }, { "km", S::Script_Khmer },
        { "kn", S::Script_Kannada }, { "ko", S::Script_Hangul }, { "lo", S::Script_Lao },
        { "ml", S::Script_Malayalam }, { "my", S::Script_Myanmar }, { "or", S::Script_Oriya },
        { "pa", S::Script_Gurmukhi }, { "si", S::Script_Sinhala }, { "ta", S::Script_Tamil },
        { "te", S::Script_Telugu }, { "th", S::Script_Thai } };
    for (const auto& [code, script] : single)
        scripts[QString::fromLatin1(code)] = { script };
    // Catches a locale that was left out of the lists above. A code listed twice does not raise
    // the size, so it cannot hide a gap.
    ASSERT_EQ(scripts.size(), kTovrilLocaleCount);

    // English words in another row are only those the table fixes ("AM" and a few more).
    const std::set<std::pair<QString, QString>> englishAllowed { { QStringLiteral("bs"),
                                                                     QStringLiteral("timePicker.period") },
        { QStringLiteral("sr"), QStringLiteral("timePicker.period") },
        { QStringLiteral("sv"), QStringLiteral("timePicker.period") },
        { QStringLiteral("fr"), QStringLiteral("timePicker.minutes") } };
    for (const auto& [code, row] : ownCells()) {
        ASSERT_TRUE(scripts.count(code)) << code.toStdString();
        for (const auto& [key, text] : row) {
            const std::string where = (code + " " + key + " " + text).toStdString();
            for (const QChar c : text) {
                // Other_Format includes the zero-width joiner and the left-to-right and
                // right-to-left marks, which are invisible in an editor. This check and the next
                // also cover the English row, which is skipped just below.
                EXPECT_NE(c.category(), QChar::Other_Format) << "no direction or joining marks: " << where;
                EXPECT_FALSE(QStringLiteral("{}%$<>&\\").contains(c))
                    << "no placeholders or markup: " << where;
            }
            if (code == QStringLiteral("en"))
                continue;
            // The period placeholder is exempt in any row, but only while it reads exactly "AM";
            // another text there goes on to the checks below. The other exemptions go by language
            // and key, such as fr with timePicker.minutes.
            const bool fixedEnglish = key == QStringLiteral("timePicker.periodPlaceholder")
                ? text == QStringLiteral("AM")
                : englishAllowed.count({ code, key }) > 0;
            if (fixedEnglish)
                continue;
            EXPECT_NE(text, englishText(key)) << "an English placeholder: " << where;
            for (int i = 0; i < text.size(); ++i) {
                const S script = QChar::script(text.at(i).unicode());
                // Common covers spaces, digits and punctuation, and Inherited covers combining
                // marks, so neither belongs to one language. The long vowel mark in "ペースト" is
                // Common too and passes without being listed for ja.
                if (script != S::Script_Common && script != S::Script_Inherited) {
                    EXPECT_TRUE(scripts.at(code).count(script)) << "a letter of another script: " << where;
                }
            }
        }
    }
}

// A kit application whose home page holds one text input.
struct LocalizedApp {
    // Members are destroyed in reverse order, so the application goes first and the ticker it
    // points to goes last. Keep app as the last member.
    TestTicker ticker;
    ScopedTicker scoped { ticker };
    // Set when the home callback runs, and cleared by QPointer once the widget is destroyed.
    QPointer<TovrilInput> input;
    std::unique_ptr<TovrilApp> app;

    explicit LocalizedApp(std::optional<QLocale> locale, QList<QLocale> supported)
    {
        test::parkCursor();
        TovrilAppOptions options;
        options.themeMode = ThemeMode::light;
        // The callback captures this, so a LocalizedApp has to stay at the address where it was
        // made for as long as the application may call it.
        options.home = [this] {
            auto* page = new QWidget;
            auto* column = new QVBoxLayout(page);
            input = new TovrilInput({ .text = QStringLiteral("Grüße") });
            column->addWidget(input);
            column->addStretch();
            return page;
        };
        options.supportedLocales = std::move(supported);
        options.locale = std::move(locale);
        options.ticker = &ticker;
        app = std::make_unique<TovrilApp>(
            referenceThemeData(Brightness::light), referenceThemeData(Brightness::dark), std::move(options));
        app->resize(480, 320);
        app->show();
        app->activateWindow();
        // Handles the pending show and activation events, so the page is in place before a test
        // reads from it.
        QApplication::processEvents();
    }

    // Right-clicks the line with nothing selected and reads the labels of the menu that opens.
    QStringList rightClickMenu()
    {
        // Puts something on the clipboard to paste; the expected menus below include a paste
        // entry.
        QApplication::clipboard()->setText(QStringLiteral("x"));
        QWidget* line = input->lineEdit();
        line->setFocus();
        // Placing the cursor also drops any selection, which is why the expected labels have no
        // Cut or Copy.
        input->lineEdit()->setCursorPosition(1);
        QApplication::processEvents();
        const QPoint at(40, line->height() / 2);
        QTest::mouseMove(line, at);
        // Through the window, as a person's click comes: the window turns it into the request
        // for a context menu.
        QTest::mouseClick(
            line->window()->windowHandle(), Qt::RightButton, {}, line->mapTo(line->window(), at));
        QStringList labels;
        // If no menu opened, the list stays empty and the caller's comparison fails with a
        // readable difference instead of a crash.
        if (TovrilContextMenu* menu = input->contextMenu()) {
            for (TovrilContextMenuItem* item : menu->openItems()) {
                if (auto* text = item->findChild<TovrilText*>())
                    labels << text->text();
            }
        }
        // The labels are already copied, so the items may go away now. The clipboard is shared by
        // the whole process and is emptied so that "x" does not reach later tests.
        QTest::keyClick(line, Qt::Key_Escape);
        QApplication::clipboard()->clear();
        return labels;
    }
};

TEST(kit_l10n, TheInputMenuSpeaksTheApplicationsLocale)
{
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    const QLocale french(QLocale::French, QLocale::France);

    {
        // The application's one locale, US English: the texts are there with the first page.
        LocalizedApp english(japanese, { us });
        EXPECT_EQ(english.app->resolvedLocale(), us) << "a locale not supported gives the first supported";
        EXPECT_EQ(TovrilLocalizations::of(english.input)->locale(), TovrilLocale::en);
        EXPECT_EQ(TovrilLocalizations::of(english.input), TovrilLocalizations::of(english.input))
            << "the root's own table, not a fallback made for each call";
        // This window is destroyed at the end of the block, before the next application is
        // created, so the two never compete for focus.
        EXPECT_EQ(english.rightClickMenu(),
            (QStringList { QStringLiteral("Paste"), QStringLiteral("Select All") }));
    }

    // German, supported: its table arrives a turn later and then labels the menu.
    LocalizedApp app(QLocale(QLocale::German, QLocale::Austria), { us, german, japanese, french });
    EXPECT_EQ(app.app->resolvedLocale(), german) << "same language, another country";
    // load for a locale other than English finishes on a later turn, so the German table is in
    // force only after events have been processed.
    QApplication::processEvents();
    EXPECT_EQ(TovrilLocalizations::of(app.input)->locale(), TovrilLocale::de);
    EXPECT_EQ(app.rightClickMenu(),
        (QStringList { QStringLiteral("Einfügen"), QStringLiteral("Alles auswählen") }));

    // Another locale replaces the table; the same one again keeps it.
    app.app->setLocale(japanese);
    QApplication::processEvents();
    // Holding the table keeps its address from being reused, so the equality check after the
    // second setLocale really means that the same table stayed.
    const auto table = TovrilLocalizations::of(app.input);
    EXPECT_EQ(table->locale(), TovrilLocale::ja);
    EXPECT_EQ(
        app.rightClickMenu(), (QStringList { QStringLiteral("ペースト"), QStringLiteral("すべて選択") }));
    app.app->setLocale(japanese);
    QApplication::processEvents();
    EXPECT_EQ(TovrilLocalizations::of(app.input), table);

    // A change that is overtaken before its table arrives leaves the later one in force.
    app.app->setLocale(french);
    // No events run between the two calls, so the French load is still pending when English takes
    // over. English is ready at once, so the next check needs no event loop turn.
    app.app->setLocale(us);
    EXPECT_EQ(TovrilLocalizations::of(app.input)->locale(), TovrilLocale::en) << "English at once";
    // One turn was enough for German and Japanese above. Two turns leave the French table ample
    // time to arrive, so the last check would notice if it replaced the English one.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(TovrilLocalizations::of(app.input)->locale(), TovrilLocale::en)
        << "the late French table is dropped";
}

} // namespace
} // namespace tovril
