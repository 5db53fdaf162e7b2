#include "settings/QSettingsBackend.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryFile>
#include <QVariant>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include "platform/UserDirs.h"

namespace linamp {
namespace {

using Opener = std::function<std::unique_ptr<QSettings>()>;

std::optional<std::int32_t> ParseInt32(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::int32_t value = 0;
    const char* end = bytes.constData() + bytes.size();
    const auto [ptr, ec] = std::from_chars(bytes.constData(), end, value, 10);
    if (ec != std::errc() || ptr != end || bytes.isEmpty()) return std::nullopt;
    return value;
}

std::optional<std::int32_t> ToInt32(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Int:
            return v.toInt();
        case QMetaType::UInt:
            // A 32-bit registry number read unsigned: same bits.
            return static_cast<std::int32_t>(v.toUInt());
        case QMetaType::LongLong: {
            const qlonglong n = v.toLongLong();
            if (n < std::numeric_limits<std::int32_t>::min() ||
                n > std::numeric_limits<std::int32_t>::max())
                return std::nullopt;
            return static_cast<std::int32_t>(n);
        }
        case QMetaType::QString:
            return ParseInt32(v.toString());
        default:
            return std::nullopt;
    }
}

QString Key(std::string_view name) {
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

// Parses every section now: QSettings parses ini sections lazily and only then
// notices a corrupt one.
bool OpenedClean(QSettings& s) {
    s.allKeys();
    return s.status() == QSettings::NoError;
}

// What QSettings makes of these general-section lines, read as one file.
// nullopt when it rejects them.
std::optional<QSettings::SettingsMap> ProbeLines(const QList<QByteArray>& lines) {
    QTemporaryFile file;
    if (!file.open()) return QSettings::SettingsMap{};
    file.write("[General]\n" + lines.join('\n') + "\n");
    file.close();
    QSettings probe(file.fileName(), QSettings::IniFormat);
    if (!OpenedClean(probe)) return std::nullopt;
    QSettings::SettingsMap values;
    for (const QString& key : probe.allKeys()) {
        // A carriage return can start a line with no name ("a=1\r=2"); no
        // setting has it, and QSettings warns on every read of it.
        if (!key.isEmpty()) values.insert(key, probe.value(key));
    }
    return values;
}

// The section a "[name]" line opens. Anything else that starts with a bracket
// ("[[[", "[General") opens none: it is one more line that can't be read,
// and must not take the lines after it into a section of its own.
std::optional<QString> SectionOf(const QString& line) {
    if (!line.startsWith(u'[') || !line.endsWith(u']')) return std::nullopt;
    const QString name = line.mid(1, line.size() - 2);
    if (name.contains(u'[') || name.contains(u']')) return std::nullopt;
    return name;
}

// A damaged file of thousands of lines must not hold up the start.
constexpr int kMaxSalvagedLines = 256;

// A quote, a carriage return or a trailing backslash can carry a line into
// the next one when QSettings reads them together.
bool CanRunOn(const QByteArray& raw) {
    return raw.contains('"') || raw.contains('\r') || raw.trimmed().endsWith('\\');
}

// The values of a file QSettings rejects as a whole, line by line: every
// "Name=value" line of the general section that QSettings can read on its
// own. Comments, junk and lines of other sections are passed over. Each run
// of lines that cannot run on is read as one file (each probe costs a
// temporary file and a parse); the others are read one by one, and so is a
// run QSettings rejects together. Later lines win, as in a sound file.
QHash<QString, QVariant> SalvageValues(const QString& path) {
    QHash<QString, QVariant> values;
    QFile file(path);
    if (!file.open(QFile::ReadOnly)) return values;
    static const QRegularExpression kLine(QStringLiteral("^\\s*([A-Za-z0-9_]+)\\s*=.*$"));
    bool general = true;
    QList<QByteArray> candidates;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (const auto section = SectionOf(line)) {
            general = *section == QStringLiteral("General");
            continue;
        }
        if (!general || !kLine.match(line).hasMatch()) continue;
        candidates.append(raw);
        if (candidates.size() == kMaxSalvagedLines) break;
    }
    const auto take = [&values](const QSettings::SettingsMap& found) {
        for (auto it = found.begin(); it != found.end(); ++it) values.insert(it.key(), it.value());
    };
    const auto takeOneByOne = [&take](const QList<QByteArray>& lines) {
        for (const QByteArray& raw : lines)
            if (const auto one = ProbeLines({raw})) take(*one);
    };
    QList<QByteArray> run;
    const auto takeRun = [&] {
        if (run.isEmpty()) return;
        if (const auto all = ProbeLines(run))
            take(*all);
        else
            takeOneByOne(run);
        run.clear();
    };
    for (const QByteArray& raw : candidates) {
        if (!CanRunOn(raw)) {
            run.append(raw);
            continue;
        }
        takeRun();
        takeOneByOne({raw});
    }
    takeRun();
    return values;
}

std::string Bytes(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// QSettings reports only that a write failed. The system's reason comes from
// doing what its write does: make the folder, and create, fill and flush a
// file beside the settings file (QSaveFile's "<name>.XXXXXX"), which then
// replaces it (refused when a folder has the name). The settings file itself
// is never touched.
std::string WhyNotWritten(const QString& path) {
    const std::string file = Bytes(path);
    const std::size_t slash = file.rfind('/');
    errno = 0;
    if (slash != std::string::npos && slash > 0 && !MakeDirectories(file.substr(0, slash)))
        return std::strerror(errno);
    std::string temp = file + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return std::strerror(errno);
    const std::vector<char> block(4096, '\n');
    int failure = 0;
    if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size()))
        failure = errno ? errno : EIO;
    if (!failure && ::fsync(fd) != 0) failure = errno;
    if (::close(fd) != 0 && !failure) failure = errno;
    ::unlink(temp.c_str());
    struct stat st {};
    if (!failure && ::stat(file.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) failure = EISDIR;
    return failure ? std::strerror(failure) : std::string();
}

// Qt takes file names as UTF-8 text: a path that is not UTF-8 (a home folder
// named in Latin-1) would come back from Qt as another name, the settings
// unread and saved elsewhere.
QString QtPath(const std::string& path) {
    const std::string reachable = Utf8Reachable(path);
    return QString::fromUtf8(reachable.data(), static_cast<qsizetype>(reachable.size()));
}

class QSettingsBackend final : public SettingsBackend {
public:
    // shown: the file's name in messages, for a path that reaches it otherwise.
    QSettingsBackend(Opener open, QString shown)
        : open_(std::move(open)), shown_(std::move(shown)) {}

    std::optional<std::int32_t> ReadInt(std::string_view name) override {
        return ToInt32(Read(name));
    }

    std::optional<bool> ReadFlag(std::string_view name) override {
        const auto n = ReadInt(name);
        if (!n) return std::nullopt;
        return *n != 0;
    }

    std::optional<std::string> ReadString(std::string_view name) override {
        const QVariant v = Read(name);
        if (v.typeId() != QMetaType::QString) return std::nullopt;
        return v.toString().toStdString();
    }

    bool Has(std::string_view name) override { return Read(name).isValid(); }

    void KeepBackup() override { keepBackup_ = true; }

    void WriteInt(std::string_view name, std::int32_t v) override {
        pending_.emplace_back(Key(name), QVariant(int(v)));
    }

    void WriteFlag(std::string_view name, bool v) override {
        pending_.emplace_back(Key(name), QVariant(v ? 1 : 0));
    }

    void WriteString(std::string_view name, const std::string& v) override {
        pending_.emplace_back(Key(name), QVariant(QString::fromStdString(v)));
    }

    bool Commit(SettingsError* error) override {
        auto s = open_();
        const QString path = s->fileName();
        const QString shownBackup = BackupOf(shown_);
        // written: the file the failed step wrote; failing that, the settings file.
        auto fail = [error, &path](const QString& message, const QString& written) {
            if (!error) return false;
            std::string reason = WhyNotWritten(written);
            if (reason.empty()) reason = WhyNotWritten(path);
            *error = {message.toStdString(), reason};
            return false;
        };
        // A file parsed once in this process reads clean from QSettings' cache
        // afterwards: what the first reading found is the truth.
        if (unreadable_ || !OpenedClean(*s)) {
            // QSettings keeps reporting the corruption after any write, which
            // would hide whether this one succeeded: start from an empty file,
            // once the damaged one is kept beside it, and carry over what it
            // still holds: Save leaves some values to the stored file (the
            // keypad place while no keypad is shown).
            s.reset();
            const QHash<QString, QVariant> kept = unreadable_ ? salvaged_ : SalvageValues(path);
            if (QFile::exists(path)) {
                if (!KeepCopy(path))
                    return fail(QStringLiteral("The settings file %1 is damaged, and no copy of it "
                                               "can be kept as %2.")
                                    .arg(shown_, shownBackup),
                                BackupOf(path));
                if (!QFile::remove(path))
                    return fail(
                        QStringLiteral("The settings file %1 is damaged and can't be replaced.")
                            .arg(shown_),
                        path);
            }
            s = open_();
            if (!OpenedClean(*s))
                return fail(QStringLiteral("The settings file %1 can't be read.").arg(shown_),
                            path);
            for (auto it = kept.begin(); it != kept.end(); ++it) s->setValue(it.key(), it.value());
            unreadable_ = false;
        } else if (keepBackup_ && QFile::exists(path) && !KeepCopy(path)) {
            return fail(QStringLiteral("The settings file %1 holds values that could not be used, "
                                       "and no copy of it can be kept as %2.")
                            .arg(shown_, shownBackup),
                        BackupOf(path));
        }
        keepBackup_ = false;
        for (const auto& [key, value] : pending_) s->setValue(key, value);
        s->sync();
        switch (s->status()) {
            case QSettings::NoError:
                pending_.clear();
                return true;
            case QSettings::AccessError:
                return fail(QStringLiteral("The settings can't be written to %1.").arg(shown_),
                            path);
            case QSettings::FormatError:
                break;
        }
        return fail(QStringLiteral("The settings file %1 is damaged.").arg(shown_), path);
    }

private:
    static QString BackupOf(const QString& path) { return path + QStringLiteral(".bak"); }

    // Replaces an older copy: the file being replaced is the one to keep.
    static bool KeepCopy(const QString& path) {
        const QString backup = BackupOf(path);
        return (!QFile::exists(backup) || QFile::remove(backup)) && QFile::copy(path, backup);
    }

    QVariant Read(std::string_view name) {
        if (!reader_) {
            reader_ = open_();
            unreadable_ = !OpenedClean(*reader_);
            if (unreadable_) salvaged_ = SalvageValues(reader_->fileName());
        }
        if (unreadable_) return salvaged_.value(Key(name));
        return reader_->value(Key(name));
    }

    Opener open_;
    const QString shown_;
    std::unique_ptr<QSettings> reader_;
    bool unreadable_ = false;
    QHash<QString, QVariant> salvaged_;  // what a damaged file still holds
    bool keepBackup_ = false;            // a value read was not kept
    std::vector<std::pair<QString, QVariant>> pending_;
};

}  // namespace

std::unique_ptr<SettingsBackend> MakeQSettingsBackend(const ProgramProfile& profile) {
    const QString application = Key(profile.programName);
    const std::string dir = KavroConfigDirectory();
    if (dir.empty()) {
        // No home at all: wherever Qt puts it.
        return std::make_unique<QSettingsBackend>(
            [application] {
                return std::make_unique<QSettings>(QStringLiteral("Kavro"), application);
            },
            QSettings(QStringLiteral("Kavro"), application).fileName());
    }
    return MakeQSettingsBackend(dir + "/" + std::string(profile.programName) + ".conf");
}

std::unique_ptr<SettingsBackend> MakeQSettingsBackend(const std::string& path) {
    return std::make_unique<QSettingsBackend>(
        [path] { return std::make_unique<QSettings>(QtPath(path), QSettings::IniFormat); },
        QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())));
}

std::unique_ptr<SettingsBackend> MakeQSettingsBackend(const QString& iniPath) {
    return MakeQSettingsBackend(Bytes(iniPath));
}

}  // namespace linamp
