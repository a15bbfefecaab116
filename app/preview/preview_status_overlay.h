#pragma once

// The full-cover overlay over the preview surface that says what the project is
// doing until the client app has rendered, or what went wrong.

#include "app/process/server_status.h"
#include "packages/tovril/src/foundation/scope.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace tovril {
class TovrilProgress;
class TovrilText;
} // namespace tovril

namespace corvane {

// The overlay's title for a phase.
[[nodiscard]] QString previewOverlayMessage(PreviewPhase phase);

enum class PreviewOverlayFooter { none, progress, stopped };

// What the overlay shows for its inputs.
struct PreviewOverlayContent {
    bool visible = false;
    bool isError = false;
    QString title;
    std::optional<QString> detail;
    QString art;
    PreviewOverlayFooter footer = PreviewOverlayFooter::none;
    friend bool operator==(const PreviewOverlayContent&, const PreviewOverlayContent&) = default;
};
[[nodiscard]] PreviewOverlayContent previewOverlayContent(
    PreviewPhase phase, const std::optional<QString>& error, bool waiting);

// The art's square side for an overlay of `size`: half its shorter side within
// 96 to 280.
[[nodiscard]] double previewOverlayArtSide(QSizeF size);

class PreviewStatusOverlay : public QWidget, public tovril::ScopeDependent {
    Q_OBJECT
public:
    explicit PreviewStatusOverlay(QWidget* parent = nullptr);

    void setInputs(PreviewPhase phase, std::optional<QString> error, bool waiting);
    [[nodiscard]] const PreviewOverlayContent& content() const { return m_content; }
    [[nodiscard]] double artSide() const { return previewOverlayArtSide(size()); }
    // The picture drawn now; null while the art could not be read.
    [[nodiscard]] const QImage& art() const { return m_art; }
    // The picture at `path` in the application's resources, decoded on first use and kept.
    [[nodiscard]] static QImage decodedArt(const QString& path);
    [[nodiscard]] QRectF artRect() const { return m_artRect; }
    [[nodiscard]] tovril::TovrilText* titleText() const { return m_title; }
    [[nodiscard]] tovril::TovrilText* detailText() const { return m_detail; }
    [[nodiscard]] tovril::TovrilText* stoppedText() const { return m_stopped; }
    [[nodiscard]] tovril::TovrilProgress* progress() const { return m_progress; }

    void dependencyChanged() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void restyle();
    void relayout();

    PreviewOverlayContent m_content;
    QString m_artPath;
    QImage m_art;
    QRectF m_artRect;
    tovril::TovrilText* m_title;
    tovril::TovrilText* m_detail;
    tovril::TovrilText* m_stopped;
    tovril::TovrilProgress* m_progress;
};

} // namespace corvane
