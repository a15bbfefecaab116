#pragma once

#include "embedder/method_channel.h"
#include "embedder/plugin_registry.h"

#include <QHash>
#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <map>
#include <memory>

namespace embedder {
class NativeViewRegistry;
}

namespace brisquel {

// Converts what a page script evaluated to into a channel value: booleans stay booleans,
// whole numbers become integers, undefined becomes null, arrays and objects convert deeply.
[[nodiscard]] embedder::Value valueFromScriptResult(const QVariant& result);

// The browser's native half on the "brisquel" channel. It owns one profile and, per browser, a
// page shown in a view widget that the application embeds through the native-view registry.
class BrisquelQtPlugin final : public QObject, public embedder::Plugin {
    Q_OBJECT
public:
    struct Options {
        // The profile keeps cookies and site storage between runs under this name; an empty
        // name keeps them in memory only.
        QString profileName = QStringLiteral("AppCorvane");
        // Where the profile stores its data and cache; empty keeps Qt's per-user defaults.
        QString storagePath;
    };

    BrisquelQtPlugin(embedder::BinaryMessenger& messenger, embedder::NativeViewRegistry& views);
    BrisquelQtPlugin(
        embedder::BinaryMessenger& messenger, embedder::NativeViewRegistry& views, Options options);
    ~BrisquelQtPlugin() override;

    [[nodiscard]] int browserCount() const { return int(m_browsers.size()); }
    [[nodiscard]] QWebEngineProfile* profile() const { return m_profile; }
    [[nodiscard]] QWebEngineView* view(qint64 browserId) const;

private:
    struct Browser;

    void handle(const embedder::MethodCall& call, const embedder::MethodReply& reply);
    QWebEngineProfile* ensureProfile();
    [[nodiscard]] Browser* browser(const embedder::Value& idValue) const;
    void create(const QString& url, const embedder::MethodReply& reply);
    void close(qint64 browserId);
    void setSize(Browser& browser, QSizeF logicalSize);
    void applyZoom(Browser& browser);
    void clearBrowsingData(Browser& browser, const QString& origin, const embedder::MethodReply& reply);
    void quit();
    void send(const QString& method, qint64 browserId, embedder::ValueMap more = {});

    embedder::MethodChannel m_channel;
    embedder::NativeViewRegistry& m_views;
    Options m_options;
    QString m_userAgent;
    // Known only to the profile's marker script and its pages; see the document marker.
    QString m_markerSecret;
    QPointer<QWebEngineProfile> m_profile;
    QList<QNetworkCookie> m_cookies;
    std::map<qint64, std::unique_ptr<Browser>> m_browsers;
    qint64 m_nextBrowserId = 1;
};

} // namespace brisquel
