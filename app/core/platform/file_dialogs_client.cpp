/*
 * Asks a plugin to show file dialogs and turns its CBOR answers into Qt types. Each public call
 * packs its arguments into a map, awaits the channel and decodes the reply; exceptions from the
 * channel pass through to the caller. Single paths go through optionalPath(), while openFiles()
 * builds a list.
 */
#include "core/platform/file_dialogs_client.h"

#include <QCborArray>
#include <QCborMap>

namespace kivora {

namespace {

// Keeps the order of the filters: a label "PDF" with the extension "pdf" becomes { label: "PDF",
// extensions: ["pdf"] }. No filters give an empty array, not a missing key.
QCborArray encodeFilters(const QList<FileTypeFilter>& filters)
{
    QCborArray encoded;
    for (const FileTypeFilter& filter : filters) {
        encoded.append(QCborMap { { QString::fromLatin1("label"), filter.label },
            { QString::fromLatin1("extensions"), QCborArray::fromStringList(filter.extensions) } });
    }
    return encoded;
}

std::optional<QString> optionalPath(const QCborValue& value)
{
    // Null, a value of another type and an empty string all count as no path, so callers have one
    // case to test.
    if (!value.isString() || value.toString().isEmpty()) {
        return std::nullopt;
    }
    return value.toString();
}

} // namespace

FileDialogsClient::FileDialogsClient(engine::AppMessenger* messenger)
    : channel_(QString::fromLatin1("kivora/file_dialogs"), messenger)
{
}

QCoro::Task<QStringList> FileDialogsClient::openFiles(
    QString title, QList<FileTypeFilter> filters, bool multiple, QString initialDirectory) const
{
    const QCborMap arguments { { QString::fromLatin1("title"), title },
        { QString::fromLatin1("filters"), encodeFilters(filters) },
        { QString::fromLatin1("multiple"), multiple },
        { QString::fromLatin1("initialDirectory"), initialDirectory } };
    const QCborValue paths = co_await channel_.invoke(QString::fromLatin1("openFiles"), arguments);
    QStringList result;
    // An answer that is not an array converts to an empty one, which callers cannot tell from a
    // cancelled dialog.
    const QCborArray array = paths.toArray();
    for (const QCborValue& path : array) {
        // An element that is not a string becomes an empty string, so the list keeps the length of
        // the answer.
        result << path.toString();
    }
    co_return result;
}

QCoro::Task<std::optional<QString>> FileDialogsClient::saveFile(QString title,
    QString suggestedName, QList<FileTypeFilter> filters, QString initialDirectory) const
{
    const QCborMap arguments { { QString::fromLatin1("title"), title },
        { QString::fromLatin1("suggestedName"), suggestedName },
        { QString::fromLatin1("filters"), encodeFilters(filters) },
        { QString::fromLatin1("initialDirectory"), initialDirectory } };
    const QCborValue path = co_await channel_.invoke(QString::fromLatin1("saveFile"), arguments);
    co_return optionalPath(path);
}

QCoro::Task<std::optional<QString>> FileDialogsClient::pickDirectory(
    QString title, QString initialDirectory) const
{
    const QCborMap arguments { { QString::fromLatin1("title"), title },
        { QString::fromLatin1("initialDirectory"), initialDirectory } };
    const QCborValue path
        = co_await channel_.invoke(QString::fromLatin1("pickDirectory"), arguments);
    co_return optionalPath(path);
}

} // namespace kivora
