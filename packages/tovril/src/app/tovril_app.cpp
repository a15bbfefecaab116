#include "packages/tovril/src/app/tovril_app.h"

#include "embedder/async.h"
#include "packages/tovril/src/app/scroll_behavior.h"
#include "packages/tovril/src/utils/mouse_area.h"
#include "packages/tovril/src/widgets/icon.h"
#include "packages/tovril/src/widgets/sonner.h"
#include "packages/tovril/src/widgets/text.h"
#include "packages/tovril/src/widgets/theme.h"
#include "packages/tovril/src/widgets/toaster.h"
#include "packages/tovril/src/widgets/toolkit_theme.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QPainter>

namespace tovril {
// ---- page wrapper ------------------------------------------------------------------------------

TovrilAppBuilder::TovrilAppBuilder(
    Builder builder, QWidget* page, std::optional<Color> color, QWidget* parent)
    : QWidget(parent)
    , m_page(page)
    , m_color(color)
{
    setObjectName(QStringLiteral("tovril-app-builder"));
    // The feedback layers lie around the page stack, so a toast shows above every route: the
    // toaster outside, the sonner inside, then the page.
    QWidget* content = page ? new TovrilToaster(new TovrilSonner(page)) : nullptr;
    if (content)
        content->setParent(this);
    if (builder) {
        if (QWidget* wrapped = builder(this, content))
            content = wrapped;
    }
    m_content = content;
    if (content) {
        content->setParent(this);
        content->setGeometry(rect());
        content->show();
    }
    colorChanged();
}

void TovrilAppBuilder::setColor(std::optional<Color> color)
{
    m_color = color;
    colorChanged();
}

void TovrilAppBuilder::dependencyChanged() { colorChanged(); }

void TovrilAppBuilder::colorChanged()
{
    // An opaque colour covers every pixel of the box, so what lies below it (the window's own
    // background) need not be painted first.
    setAttribute(Qt::WA_OpaquePaintEvent, effectiveColor().alpha() >= 1.0);
    update();
}

Color TovrilAppBuilder::effectiveColor() const
{
    if (m_color)
        return *m_color;
    const TovrilThemeData* theme = TovrilTheme::maybeOf(this);
    return theme ? theme->colorScheme().background : Color::transparent();
}

void TovrilAppBuilder::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // In a see-through window the colour replaces what lies below, so a transparent colour lets
    // the desktop show; an opaque window cannot show through, and there the colour lies over
    // what its parents painted rather than leaving an undefined hole.
    if (window()->testAttribute(Qt::WA_TranslucentBackground))
        painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), effectiveColor().toQColor());
}

void TovrilAppBuilder::resizeEvent(QResizeEvent*)
{
    if (m_content)
        m_content->setGeometry(rect());
}

// ---- root --------------------------------------------------------------------------------------

TovrilApp::TovrilApp(
    TovrilThemeData theme, TovrilThemeData darkTheme, TovrilAppOptions options, QWidget* parent)
    : TovrilApp(
        std::move(theme), [darkTheme] { return darkTheme; }, std::move(options), parent)
{
}

TovrilApp::TovrilApp(TovrilThemeData theme, std::function<TovrilThemeData()> makeDarkTheme,
    TovrilAppOptions options, QWidget* parent)
    : QWidget(parent)
    , m_theme(std::move(theme))
    , m_makeDarkTheme(std::move(makeDarkTheme))
    , m_options(std::move(options))
    , m_appearance(m_options.appearance ? m_options.appearance : &PlatformAppearance::instance())
{
    setObjectName(QStringLiteral("tovril-app"));
    publishObject(this, this);
    connect(m_appearance, &PlatformAppearance::brightnessChanged, this, [this] {
        if (m_options.themeMode == ThemeMode::system)
            select();
    });

    // Outermost first: the animated theme, the pointer services, then the page stack.
    m_animatedTheme
        = new TovrilAnimatedTheme(this, this->theme(), themeDuration, m_options.themeCurve, m_options.ticker);
    new Scope<DefaultTextStyle>(this, DefaultTextStyle {});
    new Scope<IconThemeData>(this, IconThemeData {});
    applyDerived();
    connect(Scope<TovrilThemeData>::attached(this), &ScopeBase::changed, this, [this] { applyDerived(); });
    m_surface = new TovrilMouseAreaSurface(this);
    m_cursorProvider = new TovrilMouseCursorProvider(this);
    // Before the first page: English arrives at once, so the first page already has its texts.
    loadLocalizations();

    m_navigator = new TovrilNavigator;
    m_navigator->setRoot(true);
    m_navigator->setNamedRoutes(m_options.routes);
    m_navigator->setObservers(m_options.navigatorObservers);
    m_appBuilder = new TovrilAppBuilder(m_options.builder, m_navigator, m_options.backgroundColor, this);
    m_navigator->push(new TovrilPageRoute(m_options.home, QStringLiteral("/")));

    if (!m_options.title.isEmpty())
        setWindowTitle(m_options.title);
    // Every scroll area below takes the kit's scroll behaviour as it is first shown.
    QCoreApplication::instance()->installEventFilter(this);
}

TovrilApp::~TovrilApp() = default;

TovrilApp* TovrilApp::maybeOf(const QWidget* context) { return publishedObject<TovrilApp>(context); }

bool TovrilApp::darkSelected() const
{
    switch (m_options.themeMode) {
    case ThemeMode::dark:
        return true;
    case ThemeMode::light:
        return false;
    case ThemeMode::system:
        break;
    }
    return m_appearance && m_appearance->brightness() == Brightness::dark;
}

const TovrilThemeData& TovrilApp::theme() const { return darkSelected() ? darkTheme() : m_theme; }

const TovrilThemeData& TovrilApp::darkTheme() const
{
    if (!m_darkTheme)
        m_darkTheme = m_makeDarkTheme ? m_makeDarkTheme() : m_theme;
    return *m_darkTheme;
}

void TovrilApp::setThemeMode(ThemeMode mode)
{
    m_options.themeMode = mode;
    select();
}

void TovrilApp::setThemes(TovrilThemeData theme, TovrilThemeData darkTheme)
{
    m_theme = std::move(theme);
    m_darkTheme = std::move(darkTheme);
    m_makeDarkTheme = {};
    select();
}

void TovrilApp::setBackgroundColor(std::optional<Color> color)
{
    m_options.backgroundColor = color;
    m_appBuilder->setColor(color);
}

void TovrilApp::setLocale(std::optional<QLocale> locale)
{
    m_options.locale = std::move(locale);
    loadLocalizations();
}

QLocale TovrilApp::resolvedLocale() const
{
    const QLocale wanted = m_options.locale.value_or(QLocale::system());
    const QList<QLocale>& supported = m_options.supportedLocales;
    if (supported.isEmpty())
        return wanted;
    for (const QLocale& locale : supported) {
        if (locale.language() == wanted.language() && locale.territory() == wanted.territory())
            return locale;
    }
    for (const QLocale& locale : supported) {
        if (locale.language() == wanted.language())
            return locale;
    }
    return supported.front();
}

void TovrilApp::loadLocalizations()
{
    const TovrilLocaleRequest request = TovrilLocaleRequest::fromQLocale(resolvedLocale());
    static const GlobalTovrilLocalizations delegate;
    if (m_localizationsRequest == request)
        return;
    m_localizationsRequest = request;
    const int generation = ++m_localizationsGeneration;
    // A table that arrives after the locale changed again, or after the root is gone, is dropped.
    embedder::startWithoutWaiting(
        [](QPointer<TovrilApp> self, TovrilLocaleRequest wanted, int generation) -> QCoro::Task<> {
            std::shared_ptr<const TovrilLocalizationsData> table = co_await delegate.load(wanted);
            if (self && self->m_localizationsGeneration == generation)
                TovrilLocalizations::provide(self, std::move(table));
        }(this, request, generation),
        QStringLiteral("Loading the kit's texts"));
}

void TovrilApp::select()
{
    if (m_animatedTheme->target() == theme())
        return;
    m_animatedTheme->setData(theme());
    emit themeChanged();
}

void TovrilApp::applyDerived()
{
    // Plain Qt widgets, default text and icons follow the theme as it is shown, frame by frame.
    const TovrilThemeData& shown = m_animatedTheme->current();
    applyToolkitTheme(this, tovrilToolkitThemeFrom(shown));
    TextStyle text;
    text.color = shown.colorScheme().foreground;
    Scope<DefaultTextStyle>::attached(this)->setValue(DefaultTextStyle { text });
    Scope<IconThemeData>::attached(this)->setValue(IconThemeData { 16, shown.colorScheme().foreground });
}

bool TovrilApp::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Polish) {
        auto* area = qobject_cast<QAbstractScrollArea*>(watched);
        if (area && isAncestorOf(area))
            TovrilScrollBehavior::apply(area);
    }
    return false;
}

void TovrilApp::resizeEvent(QResizeEvent*) { m_appBuilder->setGeometry(rect()); }

bool TovrilApp::event(QEvent* event)
{
    if (event->type() == QEvent::Show && !m_options.title.isEmpty() && window() != this)
        window()->setWindowTitle(m_options.title);
    return QWidget::event(event);
}

} // namespace tovril
