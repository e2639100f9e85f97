// Product and group pictures: decoded off the UI thread, scaled to their box and kept in a bounded cache.
#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QQuickAsyncImageProvider>
#include <QQmlEngine>
#include <QSize>
#include <QString>
#include <QThreadPool>

#include <atomic>

namespace tarvio::screens {

// Thread-safe registry of picture texts and cache of their decoded, scaled images. The UI thread
// registers a text and gets an "image://" URL for it; the provider's worker threads decode on demand.
class PictureStore {
public:
    enum class Kind { Product, Group };

    static constexpr const char* kProviderId = "tarvio-foto";

    explicit PictureStore(qint64 cacheBytes = 96ll * 1024 * 1024);

    // The store every screen shares (its provider is installed on the QML engine by `Fotos`).
    static PictureStore& shared();

    // An "image://tarvio-foto/…" URL for the picture text, or an empty text when there is no picture.
    // Product texts follow the picture rule (data URL or bare base64 JPEG); group texts are bare base64.
    [[nodiscard]] QString urlFor(const QByteArray& img, Kind kind = Kind::Product);
    [[nodiscard]] QString urlFor(const QString& img, Kind kind = Kind::Product) { return urlFor(img.toLatin1(), kind); }

    // The picture behind `id` (the part of the URL after the provider id), scaled down to fit `box`
    // keeping its proportions (never enlarged; an invalid box keeps the natural size). A null image when
    // the id is unknown or the bytes are not a picture.
    [[nodiscard]] QImage image(const QString& id, QSize box);

    // How many decodes actually ran (cache misses); for tests and benchmarks.
    [[nodiscard]] int decodeCount() const { return m_decodes.load(); }

    void clear();

private:
    mutable QMutex m_mutex;
    QHash<QString, QByteArray> m_texts; // id → picture text (shared with the record, not copied)
    QCache<QString, QImage> m_images;  // id + box → decoded image (null image for a failed decode)
    std::atomic<int> m_decodes{0};
};

// Serves PictureStore images to QML `Image` elements asynchronously on its own small thread pool.
class PictureProvider : public QQuickAsyncImageProvider {
public:
    explicit PictureProvider(PictureStore& store);
    ~PictureProvider() override;

    QQuickImageResponse* requestImageResponse(const QString& id, const QSize& requestedSize) override;

private:
    PictureStore& m_store;
    QThreadPool m_pool;
};

// QML face of the shared store: `Fotos.url(produto.img)`, `Fotos.grupoUrl(grupo.img)`. Creating the
// singleton installs the image provider on the engine that asks for it.
class PictureService : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Fotos)
    QML_SINGLETON

public:
    explicit PictureService(PictureStore& store, QObject* parent = nullptr);

    static PictureService* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    Q_INVOKABLE QString url(const QString& img) const;
    Q_INVOKABLE QString grupoUrl(const QString& img) const;

    // Installs the shared store's provider on `engine` unless one is there already.
    static void install(QQmlEngine* engine);

private:
    PictureStore& m_store;
};

} // namespace tarvio::screens
