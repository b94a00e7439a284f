#pragma once
// The records the main process, the file service and its workers exchange: one
// SOCK_SEQPACKET message each, a magic, a version, a kind and counted fields, at
// most 64 KiB, with up to four file descriptors beside it. Every record read is
// checked before a field is used: the other side may be a worker a file broke.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace TVX {

constexpr std::uint32_t kFsMagic = 0x53465651; // "QVFS"
constexpr std::uint16_t kFsVersion = 1;
constexpr std::size_t kFsMaxRecordBytes = 64 * 1024;
constexpr std::size_t kFsMaxFields = 1024;
constexpr int kFsMaxFds = 4;

class zelFsRecord
{
public:
    zelFsRecord() = default;
    explicit zelFsRecord(std::uint16_t recordKind) : kind(recordKind) {}

    std::uint16_t kind = 0;

    // Fields may repeat (the information lines, metadata pairs); the getters take
    // the first of an id.
    void addInt(std::uint16_t id, std::int64_t value);
    void addDouble(std::uint16_t id, double value);
    void addInts(std::uint16_t id, const std::int64_t *values, int count);
    void addDoubles(std::uint16_t id, const double *values, int count);
    void addString(std::uint16_t id, const std::string &text);

    bool has(std::uint16_t id) const;
    bool getInt(std::uint16_t id, std::int64_t &value) const;
    bool getDouble(std::uint16_t id, double &value) const;
    // Exactly `count` values, each finite for the doubles.
    bool getInts(std::uint16_t id, std::int64_t *values, int count) const;
    bool getDoubles(std::uint16_t id, double *values, int count) const;
    // False when missing or longer than maxBytes.
    bool getString(std::uint16_t id, std::string &text, std::size_t maxBytes = 4096) const;
    // Every field of the id, each cut to maxBytes, at most maxCount of them.
    std::vector<std::string> strings(std::uint16_t id, std::size_t maxBytes = 4096, std::size_t maxCount = 256) const;

    // The wire form; empty when the fields exceed one record.
    std::string encode() const;
    // False, with the reason, for anything but one well-formed record.
    static bool decode(const char *bytes, std::size_t size, zelFsRecord &out, std::string &why);

private:
    const std::string *find(std::uint16_t id) const;
    std::vector<std::pair<std::uint16_t, std::string>> fields;
};

// Sends one record with its descriptors (MSG_NOSIGNAL: a gone peer is an error,
// never SIGPIPE). False with the reason.
bool zelFsSend(int socket, const zelFsRecord &record, const std::vector<int> &fds, std::string &why);

enum class zelFsReceived
{
    Record,
    Closed,  // the peer is gone
    Timeout, // nothing within the time given
    Damaged  // a message that is no record (its descriptors are closed)
};

// Waits up to timeoutMs (< 0: for ever) for one record; the descriptors that came
// with it (close-on-exec) belong to the caller.
zelFsReceived zelFsReceive(int socket, zelFsRecord &record, std::vector<int> &fds, int timeoutMs, std::string &why);

void zelFsCloseAll(std::vector<int> &fds);

} // namespace TVX
