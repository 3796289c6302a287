#include "extract/DocumentExtractor.h"

#include "platform/ToolRunner.h"
#include "platform/ZipArchive.h"

// Zip members are read in process by exact name, so no name from an archive reaches a command line.
namespace DocumentExtractor {

std::optional<QByteArray> run(const QString& executable, const QStringList& arguments)
{
    return ToolRunner::run(executable, arguments);
}

bool isZip(const QString& path) { return ZipArchive::isZip(path); }

QStringList zipMembers(const QString& archive) { return ZipArchive::members(archive); }

std::optional<QByteArray> extractMember(const QString& archive, const QString& member)
{
    return ZipArchive::readMember(archive, member);
}

std::optional<QByteArray> extractMarkupMember(const QString& archive, const QString& member)
{
    return ZipArchive::readMember(archive, member, kMarkupMemberCap);
}

QString spotlightText(const QString&) { return {}; }

}  // namespace DocumentExtractor
