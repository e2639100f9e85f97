// Product and group pictures: decoded off the UI thread, scaled to their box and kept in a bounded cache.
#include "screens/catalog/PictureStore.h"

#include "screens/catalog/PictureRule.h"

#include <QBuffer>
#include <QImageReader>
#include <QMutexLocker>
#include <QPainter>
#include <QPainterPath>
#include <QQuickImageResponse>
#include <QQuickTextureFactory>
#include <QRunnable>

#include <algorithm>

namespace tarvio::screens {

namespace {

// Hands out short image URLs for picture texts and decodes them when the QML engine asks.
// PictureService registers a text through urlFor; the engine passes the id back to
// PictureProvider, whose response starts a job on the pool, and the job calls PictureStore::image.
// One mutex guards the text table and the image cache, and it is released while decoding. An id
// must have been registered before its image is requested, or the result is null.
QString sizeKey(const QString& id, QSize box)
{
    return id + QLatin1Char('@') + QString::number(box.width()) + QLatin1Char('x')
           + QString::number(box.height());
}

QImage decodeScaled(const QByteArray& bytes, QSize box)
{
    if (bytes.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The orientation stored in the file is applied after the scaled read, while size() reports
    // the unrotated size. The fit is therefore checked again below.
    reader.setAutoTransform(true);
    const QSize natural = reader.size();
    // A 4000x3000 picture for a 200x200 box is read at 200x150. A box with a zero side counts as
    // empty and leaves the natural size.
    if (natural.isValid() && box.isValid() && !box.isEmpty()
        && (natural.width() > box.width() || natural.height() > box.height())) {
        // Letting the decoder scale is far cheaper for JPEG than decoding in full and shrinking.
        reader.setScaledSize(natural.scaled(box, Qt::KeepAspectRatio));
    }
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // Catches formats that give no size up front and pictures turned by their orientation:
    // 4000x3000 for a 200x100 box is read at 133x100, turns into 100x133 and is shrunk here to
    // 75x100.
    if (box.isValid() && !box.isEmpty() && (image.width() > box.width() || image.height() > box.height()))
        image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

// A group picture is a small rounded square beside the group's name. Rounded here, once per decode,
// because the software renderer the terminals often run on has no shader to mask it with.
QImage roundedSquare(const QImage& image)
{
    if (image.isNull())
        return image;
    const int edge = std::min(image.width(), image.height());
    // Crops around the centre: 200x120 gives an edge of 120, starting 40 pixels from the left,
    // with a corner radius of 30.
    const QImage square = image.copy((image.width() - edge) / 2, (image.height() - edge) / 2, edge, edge);
    QImage out(edge, edge, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels; without this the corners outside the clip would
    // show garbage.
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, edge, edge), edge / 4.0, edge / 4.0);
    painter.setClipPath(path);
    painter.drawImage(0, 0, square);
    // The painter must let go of the image before it is returned.
    painter.end();
    return out;
}

// Decodes on a pool thread and hands the image back by a queued signal, so a response the engine has
// already dropped (its item went away) is never touched by the worker.
class PictureJob : public QObject, public QRunnable {
    Q_OBJECT
public:
    PictureJob(PictureStore& store, QString id, QSize box) : m_store(store), m_id(std::move(id)), m_box(box) {}

    // The queued signal carries its own copy of the image, so the pool may delete the job as soon
    // as this returns.
    void run() override { emit done(m_store.image(m_id, m_box)); }

signals:
    void done(QImage image);

private:
    PictureStore& m_store;
    QString m_id;
    QSize m_box;
};

class PictureResponse : public QQuickImageResponse {
    Q_OBJECT
public:
    PictureResponse(PictureStore& store, const QString& id, QSize box, QThreadPool& pool)
    {
        auto* job = new PictureJob(store, id, box);
        // Connected before the job starts, since a fast decode could otherwise emit done with
        // nobody listening.
        connect(job, &PictureJob::done, this, &PictureResponse::handleDone, Qt::QueuedConnection);
        pool.start(job);
    }

    QQuickTextureFactory* textureFactory() const override
    {
        return QQuickTextureFactory::textureFactoryForImage(m_image);
    }

    QString errorString() const override { return m_error; }

private:
    void handleDone(const QImage& image)
    {
        m_image = image;
        // A non-empty error string is how the engine learns of the failure; finished is emitted
        // either way, because the engine waits for it.
        if (m_image.isNull())
            m_error = QStringLiteral("imagem inválida");
        emit finished();
    }

    QImage m_image;
    QString m_error;
};

} // namespace

PictureStore::PictureStore(qint64 cacheBytes)
{
    // The limit is in bytes because image() inserts each picture with its byte size as the cost.
    m_images.setMaxCost(cacheBytes);
}

PictureStore& PictureStore::shared()
{
    static PictureStore store;
    return store;
}

QString PictureStore::urlFor(const QByteArray& img, Kind kind)
{
    if (img.isEmpty())
        return {};
    const QChar tag = kind == Kind::Group ? QLatin1Char('g') : QLatin1Char('p');
    size_t hash = qHash(img, size_t(0));
    // Held across lookup and insert, so two threads cannot give the same id to different texts.
    QMutexLocker lock(&m_mutex);
    // Equal texts share one id; a different text with the same hash moves to the next free id.
    for (;;) {
        // The tag keeps product and group ids apart, as the same text decodes differently for
        // each. A product hash of 35 gives "pz"; if another text holds that id, 36 gives "p10".
        const QString id = tag + QString::number(quint64(hash), 36);
        const auto it = m_texts.constFind(id);
        if (it == m_texts.constEnd()) {
            m_texts.insert(id, img);
            return QStringLiteral("image://") + QLatin1String(kProviderId) + QLatin1Char('/') + id;
        }
        if (*it == img)
            return QStringLiteral("image://") + QLatin1String(kProviderId) + QLatin1Char('/') + id;
        ++hash;
    }
}

QImage PictureStore::image(const QString& id, QSize box)
{
    const QString key = sizeKey(id, box);
    QByteArray text;
    {
        QMutexLocker lock(&m_mutex);
        if (const QImage* cached = m_images.object(key))
            return *cached;
        const auto it = m_texts.constFind(id);
        if (it == m_texts.constEnd())
            return {};
        // Taking the text out under the lock lets the slow decode run without it, so other threads
        // can still reach the cache.
        text = *it;
    }
    m_decodes.fetch_add(1);
    const bool grupo = id.startsWith(QLatin1Char('g'));
    const QByteArray bytes = grupo ? QByteArray::fromBase64(text) : pictureBytes(text);
    const QImage image = grupo ? roundedSquare(decodeScaled(bytes, box)) : decodeScaled(bytes, box);
    {
        QMutexLocker lock(&m_mutex);
        // A failed decode is cached too, at cost 1 since a null image has no bytes, so it is not
        // retried on each request. QCache owns the inserted object and may delete it at once if it
        // exceeds the limit, hence the separate local image that is returned.
        m_images.insert(key, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes()));
    }
    return image;
}

// URLs handed out earlier yield null images afterwards, until their texts are registered again.
void PictureStore::clear()
{
    QMutexLocker lock(&m_mutex);
    m_texts.clear();
    m_images.clear();
    m_decodes.store(0);
}

PictureProvider::PictureProvider(PictureStore& store) : m_store(store)
{
    m_pool.setMaxThreadCount(2);
}

PictureProvider::~PictureProvider()
{
    // Blocks until queued and running jobs are done, so none outlives the provider.
    m_pool.waitForDone();
}

QQuickImageResponse* PictureProvider::requestImageResponse(const QString& id, const QSize& requestedSize)
{
    return new PictureResponse(m_store, id, requestedSize, m_pool);
}

PictureService::PictureService(PictureStore& store, QObject* parent) : QObject(parent), m_store(store) {}

PictureService* PictureService::create(QQmlEngine* qmlEngine, QJSEngine*)
{
    install(qmlEngine);
    return new PictureService(PictureStore::shared());
}

void PictureService::install(QQmlEngine* engine)
{
    // The engine takes ownership of the provider. Each engine gets its own, but all of them read
    // the one shared store.
    if (engine && !engine->imageProvider(QLatin1String(PictureStore::kProviderId)))
        engine->addImageProvider(QLatin1String(PictureStore::kProviderId), new PictureProvider(PictureStore::shared()));
}

QString PictureService::url(const QString& img) const
{
    return m_store.urlFor(img, PictureStore::Kind::Product);
}

QString PictureService::grupoUrl(const QString& img) const
{
    return m_store.urlFor(img, PictureStore::Kind::Group);
}

} // namespace tarvio::screens

#include "PictureStore.moc"

#include "moc_PictureStore.cpp"
