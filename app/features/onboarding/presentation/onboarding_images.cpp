/*
 * Decodes the onboarding pictures at a fixed width and keeps them in one process-wide cache
 * guarded by a mutex. provider() decodes a missing picture on the caller's thread, while
 * warmCache() fills the cache from the global thread pool. Both decode without holding the lock,
 * so a slow picture does not hold up readers of the others.
 */
#include "features/onboarding/presentation/onboarding_images.h"

#include "core/constants/app_assets.h"

#include <QCoreApplication>
#include <QHash>
#include <QImageReader>
#include <QMutex>
#include <QThreadPool>

namespace kivora {

namespace {

struct Cache {
    QMutex mutex;
    QHash<QString, QImage> images;
    // Bumped by release(): a warm-up started before it stores nothing.
    int generation = 0;
};

Cache& cache()
{
    static Cache c;
    return c;
}

QImage decode(const QString& assetPath)
{
    QImageReader reader(AppAssets::path(assetPath));
    // Asks for the size before decoding, so that the scaling can be set in time; when the size is
    // unknown the picture is read unscaled.
    const QSize size = reader.size();
    if (size.isValid() && size.width() > 0) {
        // The height follows the width: 2880 by 1800 becomes 1440 by 900. qMax keeps a very flat
        // picture at least one pixel high.
        reader.setScaledSize(QSize(OnboardingImages::decodeWidth,
            qMax(1, size.height() * OnboardingImages::decodeWidth / size.width())));
    }
    return reader.read();
}

} // namespace

QStringList OnboardingImages::warmPaths()
{
    return { signUpPath(), QStringLiteral("assets/Picture/offline1.webp"),
        QStringLiteral("assets/Picture/offline2.webp"), QStringLiteral("assets/Picture/offline3.webp"),
        QStringLiteral("assets/Picture/offline4.webp"), QStringLiteral("assets/Picture/offline5.webp") };
}

QImage OnboardingImages::provider(const QString& assetPath)
{
    {
        QMutexLocker lock(&cache().mutex);
        const auto it = cache().images.constFind(assetPath);
        if (it != cache().images.constEnd()) {
            // QImage is implicitly shared, so this copy duplicates no pixels and outlives a later
            // release().
            return *it;
        }
    }
    // Two threads that miss the same path may both decode it; the later insert simply replaces the
    // earlier one.
    QImage image = decode(assetPath);
    if (!image.isNull()) {
        QMutexLocker lock(&cache().mutex);
        cache().images.insert(assetPath, image);
    }
    return image;
}

void OnboardingImages::warmCache()
{
    const QStringList paths = warmPaths();
    int generation = 0;
    {
        // Read before the task is queued, so a release() that comes while it still waits for a
        // thread is noticed too.
        QMutexLocker lock(&cache().mutex);
        generation = cache().generation;
    }
    QThreadPool::globalInstance()->start([paths, generation] {
        for (const QString& path : paths) {
            const QImage image = decode(path);
            if (image.isNull()) {
                continue;
            }
            // Check and insert share one lock; otherwise a release() between them would be
            // followed by a stale insert.
            QMutexLocker lock(&cache().mutex);
            if (cache().generation != generation)
                return;
            cache().images.insert(path, image);
        }
    });
}

void OnboardingImages::release()
{
    QMutexLocker lock(&cache().mutex);
    ++cache().generation;
    cache().images.clear();
    cache().images.squeeze();
}

bool OnboardingImages::isCached(const QString& assetPath)
{
    QMutexLocker lock(&cache().mutex);
    return cache().images.contains(assetPath);
}

void OnboardingImages::clearForTesting()
{
    QMutexLocker lock(&cache().mutex);
    cache().images.clear();
}

} // namespace kivora
