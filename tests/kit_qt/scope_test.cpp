#include "packages/tovril/src/foundation/logical_parent.h"
#include "packages/tovril/src/foundation/scope.h"
#include "tests/support/test_support.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace tovril {
namespace {

// A value type of the test's own, so the mechanism is checked apart from any real theme.
struct Palette {
    int accent = 0;
    friend bool operator==(const Palette&, const Palette&) = default;
};

// Counts how often the scope mechanism told it to re-read, and re-reads with listen.
class Reader final : public QWidget, public ScopeDependent {
public:
    explicit Reader(QWidget* parent = nullptr)
        : QWidget(parent)
    {
    }
    void dependencyChanged() override
    {
        ++notifications;
        const Palette* p = Scope<Palette>::maybeOf(this);
        seen = p ? p->accent : -1;
    }
    int read(bool listen = true)
    {
        const Palette* p = Scope<Palette>::maybeOf(this, listen);
        seen = p ? p->accent : -1;
        return seen;
    }
    int notifications = 0;
    int seen = -1;
};

TEST(scope, LookupFindsNearestScopeAboveThroughQtParents)
{
    QWidget root;
    auto* outer = new Scope<Palette>(&root, Palette { 1 });
    auto* middle = new QWidget(&root);
    new Scope<Palette>(middle, Palette { 2 });
    auto* leaf = new Reader(middle);
    auto* sibling = new Reader(&root);

    EXPECT_EQ(leaf->read(), 2);
    EXPECT_EQ(sibling->read(), 1);
    // A scope serves what lies below its host, not the host itself.
    EXPECT_EQ(Scope<Palette>::nearest(middle), outer);
    EXPECT_EQ(Scope<Palette>::maybeOf(&root), nullptr);
}

TEST(scope, LookupWalksLogicalParentOfOverlayContent)
{
    QWidget window;
    auto* page = new QWidget(&window);
    new Scope<Palette>(page, Palette { 7 });
    auto* trigger = new QWidget(page);
    // The overlay layer is a sibling of the page: by Qt parents the panel sees no scope.
    auto* overlayLayer = new QWidget(&window);
    auto* panel = new QWidget(overlayLayer);
    auto* panelContent = new Reader(panel);
    EXPECT_EQ(panelContent->read(), -1);

    setLogicalParent(panel, trigger);
    EXPECT_EQ(logicalParent(panel), trigger);
    EXPECT_TRUE(isLogicalAncestor(page, panelContent));
    // Setting the logical parent told the content to look again.
    EXPECT_EQ(panelContent->seen, 7);
    EXPECT_EQ(panelContent->read(), 7);

    // The link is weak: once the owner is gone, the Qt parent counts again.
    delete trigger;
    EXPECT_EQ(logicalParent(panel), overlayLayer);
    EXPECT_EQ(panelContent->read(), -1);
}

TEST(scope, ScopeNotifiesDependentsOnlyWhenValueChanges)
{
    QWidget root;
    auto* scope = new Scope<Palette>(&root, Palette { 1 });
    auto* listener = new Reader(&root);
    auto* bystander = new Reader(&root);
    listener->read(true);
    bystander->read(false);

    scope->setValue(Palette { 1 });
    EXPECT_EQ(listener->notifications, 0) << "an equal value must not notify";

    scope->setValue(Palette { 3 });
    EXPECT_EQ(listener->notifications, 1);
    EXPECT_EQ(listener->seen, 3);
    EXPECT_EQ(bystander->notifications, 0) << "a read without listen registers nothing";

    // Reading twice with listen subscribes once.
    listener->read(true);
    listener->read(true);
    scope->setValue(Palette { 4 });
    EXPECT_EQ(listener->notifications, 2);
}

TEST(scope, CustomPredicateDecidesNotification)
{
    QWidget root;
    // A provider without a predicate never notifies, though its value changes.
    auto* silent = new Scope<int>(&root, 1, [](const int&, const int&) { return false; });
    auto* reader = new QWidget(&root);
    int calls = 0;
    setDependencyHandler(reader, [&] { ++calls; });
    EXPECT_EQ(Scope<int>::of(reader), 1);
    silent->setValue(2);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(Scope<int>::of(reader, false), 2);
}

TEST(scope, NewScopeAndReparentingMakeDependentsLookAgain)
{
    QWidget root;
    new Scope<Palette>(&root, Palette { 1 });
    auto* holder = new QWidget(&root);
    auto* reader = new Reader(holder);
    EXPECT_EQ(reader->read(), 1);

    new Scope<Palette>(holder, Palette { 5 });
    EXPECT_EQ(reader->seen, 5);

    QWidget elsewhere;
    new Scope<Palette>(&elsewhere, Palette { 9 });
    const int before = reader->notifications;
    reader->setParent(&elsewhere);
    EXPECT_GT(reader->notifications, before);
    EXPECT_EQ(reader->seen, 9);
}

// A widget that reads one scope type through `read` whenever it is told to look again.
struct CountingReader {
    CountingReader(QWidget* parent, std::function<int(QWidget*)> read)
        : widget(new QWidget(parent))
    {
        setDependencyHandler(widget, [this, read] {
            ++notifications;
            seen = read(widget);
        });
        seen = read(widget);
    }
    QWidget* widget;
    int notifications = 0;
    int seen = -1;
};

int readPalette(QWidget* w)
{
    const Palette* p = Scope<Palette>::maybeOf(w);
    return p ? p->accent : -1;
}

int readNumber(QWidget* w)
{
    const int* n = Scope<int>::maybeOf(w);
    return n ? *n : -1;
}

int readName(QWidget* w)
{
    const QString* name = Scope<QString>::maybeOf(w);
    return name ? int(name->size()) : -1;
}

TEST(scope, ANewScopeMakesLookAgainOnlyTheDependentsItMayReach)
{
    QWidget root;
    new Scope<Palette>(&root, Palette { 1 });
    new Scope<int>(&root, 10);
    auto* holder = new QWidget(&root);
    auto* inner = new QWidget(holder);
    new Scope<Palette>(inner, Palette { 2 });

    CountingReader followsTheOuterPalette(holder, readPalette);
    CountingReader followsANearerPalette(inner, readPalette);
    CountingReader followsTheNumber(holder, readNumber);
    CountingReader missedItsType(holder, readName);
    ASSERT_EQ(followsTheOuterPalette.seen, 1);
    ASSERT_EQ(followsANearerPalette.seen, 2);
    ASSERT_EQ(followsTheNumber.seen, 10);
    ASSERT_EQ(missedItsType.seen, -1);

    new Scope<Palette>(holder, Palette { 5 });
    EXPECT_EQ(followsTheOuterPalette.notifications, 1);
    EXPECT_EQ(followsTheOuterPalette.seen, 5);
    EXPECT_EQ(followsANearerPalette.notifications, 0) << "its own scope is nearer than the new one";
    EXPECT_EQ(followsTheNumber.notifications, 0) << "it reads no value of the new scope's type";
    // A missed lookup may find the new scope, whatever its type.
    EXPECT_EQ(missedItsType.notifications, 1);

    new Scope<int>(holder, 20);
    EXPECT_EQ(followsTheNumber.notifications, 1);
    EXPECT_EQ(followsTheNumber.seen, 20);
    EXPECT_EQ(followsTheOuterPalette.notifications, 1);
    EXPECT_EQ(followsANearerPalette.notifications, 0);

    new Scope<QString>(holder, QStringLiteral("abc"));
    EXPECT_EQ(missedItsType.notifications, 3);
    EXPECT_EQ(missedItsType.seen, 3);
    // Found now: a further scope of another type leaves it alone.
    new Scope<int>(inner, 30);
    EXPECT_EQ(missedItsType.notifications, 3);
}

TEST(scope, ANewScopeMakesLookAgainADependentWhoseScopeWasMovedAwayFromAbove)
{
    QWidget root;
    auto* holder = new QWidget(&root);
    auto* side = new QWidget(&root);
    new Scope<Palette>(side, Palette { 2 });
    // The box has no link of its own, so moving it tells nothing to the reader inside it,
    // which still follows the scope of its old place until it is shown again.
    auto* box = new QWidget(side);
    CountingReader reader(box, readPalette);
    ASSERT_EQ(reader.seen, 2);
    box->setParent(holder);
    ASSERT_EQ(reader.notifications, 0);

    new Scope<Palette>(holder, Palette { 6 });
    EXPECT_EQ(reader.notifications, 1);
    EXPECT_EQ(reader.seen, 6);
}

TEST(scope, MissingScopeRaisesProviderText)
{
    QWidget lonely;
    try {
        (void)Scope<Palette>::of(&lonely);
        FAIL() << "expected MissingAncestor";
    } catch (const MissingAncestor& error) {
        EXPECT_EQ(error.message(),
            QStringLiteral("Could not find Palette InheritedWidget in the ancestor widget tree."));
    }
    EXPECT_EQ(describeWidget(nullptr), QStringLiteral("null"));
    lonely.setObjectName(QStringLiteral("card"));
    EXPECT_EQ(describeWidget(&lonely), QStringLiteral("QWidget(card)"));
}

TEST(scope, DestroyedScopeLeavesNoDanglingLookup)
{
    QWidget root;
    new Scope<Palette>(&root, Palette { 1 });
    auto holder = std::make_unique<QWidget>(&root);
    auto* child = new QWidget(holder.get());
    new Scope<Palette>(holder.get(), Palette { 2 });
    auto* reader = new Reader(child);
    EXPECT_EQ(reader->read(), 2);
    reader->setParent(&root);
    holder.reset();
    EXPECT_EQ(reader->read(), 1);
}

} // namespace
} // namespace tovril
