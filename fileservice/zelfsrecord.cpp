/*
 * Packs typed fields into one bounded message and moves it, with file descriptors, over a local
 * socket. The add methods append raw value bytes to an ordered list, encode writes a header and
 * then each field with its length, and zelFsSend passes the result to sendmsg. zelFsReceive goes
 * the other way: it polls, reads one message, collects the descriptors, and reports Record only
 * when decode accepted the bytes. Numbers keep the machine's own byte order and layout, so both
 * ends must share them.
 */
#include "fileservice/zelfsrecord.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace TVX {

namespace {

// The parts take 4 + 2 + 2 + 4 + 4 bytes, which gives the offsets 0, 4, 6, 8 and 12 that decode
// reads. A record with one addInt field is 16 + 8 + 8 = 32 bytes long and states a body of 16.
constexpr std::size_t kHeaderBytes = 16; // magic, version, kind, field count, body bytes
constexpr std::size_t kFieldHeaderBytes = 8; // id, reserved, length

// Callers name T outright, so the width on the wire is fixed by the format and not by the type of
// the argument.
template <class T>
void put(std::string &out, T value)
{
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

// Fields follow each other without padding, so a value may lie at an unaligned address; memcpy
// reads it where a cast pointer could not. The caller has to know that sizeof(T) bytes are there.
template <class T>
T take(const char *at)
{
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}

std::string raw(const void *data, std::size_t size) { return std::string(static_cast<const char *>(data), size); }

} // namespace

void zelFsRecord::addInt(std::uint16_t id, std::int64_t value) { fields.emplace_back(id, raw(&value, sizeof value)); }
void zelFsRecord::addDouble(std::uint16_t id, double value) { fields.emplace_back(id, raw(&value, sizeof value)); }
void zelFsRecord::addInts(std::uint16_t id, const std::int64_t *values, int count)
{
    fields.emplace_back(id, raw(values, sizeof(std::int64_t) * std::size_t(count)));
}
void zelFsRecord::addDoubles(std::uint16_t id, const double *values, int count)
{
    fields.emplace_back(id, raw(values, sizeof(double) * std::size_t(count)));
}
void zelFsRecord::addString(std::uint16_t id, const std::string &text) { fields.emplace_back(id, text); }

// Returns the first match in insertion order. The pointer goes into `fields`, so adding a field
// can invalidate it.
const std::string *zelFsRecord::find(std::uint16_t id) const
{
    for (const auto &field : fields)
        if (field.first == id)
            return &field.second;
    return nullptr;
}

bool zelFsRecord::has(std::uint16_t id) const { return find(id) != nullptr; }

bool zelFsRecord::getInt(std::uint16_t id, std::int64_t &value) const { return getInts(id, &value, 1); }
bool zelFsRecord::getDouble(std::uint16_t id, double &value) const { return getDoubles(id, &value, 1); }

// The size must match exactly: three values need a field of 24 bytes, and asking for one of them
// fails. Fields carry no type, so an 8-byte double would pass here as an integer; both sides must
// agree on the type of each id.
bool zelFsRecord::getInts(std::uint16_t id, std::int64_t *values, int count) const
{
    const std::string *field = find(id);
    if (!field || count < 0 || field->size() != sizeof(std::int64_t) * std::size_t(count))
        return false;
    std::memcpy(values, field->data(), field->size());
    return true;
}

// The values are copied before they are tested, so a NaN or infinity returns false with the
// caller's array already overwritten. Use the array only after true.
bool zelFsRecord::getDoubles(std::uint16_t id, double *values, int count) const
{
    const std::string *field = find(id);
    if (!field || count < 0 || field->size() != sizeof(double) * std::size_t(count))
        return false;
    std::memcpy(values, field->data(), field->size());
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(values[i]))
            return false;
    return true;
}

bool zelFsRecord::getString(std::uint16_t id, std::string &text, std::size_t maxBytes) const
{
    const std::string *field = find(id);
    if (!field || field->size() > maxBytes)
        return false;
    text = *field;
    return true;
}

// Unlike getString, which refuses a long field, this shortens it.
std::vector<std::string> zelFsRecord::strings(std::uint16_t id, std::size_t maxBytes, std::size_t maxCount) const
{
    std::vector<std::string> out;
    for (const auto &field : fields)
        if (field.first == id && out.size() < maxCount)
            out.push_back(field.second.substr(0, maxBytes));
    return out;
}

// An empty result can only mean failure, since even a record without fields encodes to 16 bytes.
// The limits are tested before anything is written, which also keeps the 32-bit casts below from
// losing bits.
std::string zelFsRecord::encode() const
{
    std::size_t body = 0;
    for (const auto &field : fields)
        body += kFieldHeaderBytes + field.second.size();
    if (fields.size() > kFsMaxFields || kHeaderBytes + body > kFsMaxRecordBytes)
        return {};
    std::string out;
    out.reserve(kHeaderBytes + body);
    put<std::uint32_t>(out, kFsMagic);
    put<std::uint16_t>(out, kFsVersion);
    put<std::uint16_t>(out, kind);
    put<std::uint32_t>(out, std::uint32_t(fields.size()));
    put<std::uint32_t>(out, std::uint32_t(body));
    for (const auto &field : fields) {
        put<std::uint16_t>(out, field.first);
        // Two reserved bytes put the length at offset 4 of the field header; decode skips them.
        put<std::uint16_t>(out, 0);
        put<std::uint32_t>(out, std::uint32_t(field.second.size()));
        out += field.second;
    }
    return out;
}

// Resets `out` first and fills it while reading, so after false it may hold the kind and some of
// the fields and must not be used.
bool zelFsRecord::decode(const char *bytes, std::size_t size, zelFsRecord &out, std::string &why)
{
    out = zelFsRecord();
    if (size < kHeaderBytes || size > kFsMaxRecordBytes) {
        why = "a message of " + std::to_string(size) + " bytes is no record";
        return false;
    }
    if (take<std::uint32_t>(bytes) != kFsMagic || take<std::uint16_t>(bytes + 4) != kFsVersion) {
        why = "a message without the record's magic and version";
        return false;
    }
    out.kind = take<std::uint16_t>(bytes + 6);
    const std::uint32_t count = take<std::uint32_t>(bytes + 8);
    const std::uint32_t body = take<std::uint32_t>(bytes + 12);
    // The stated body must account for the whole message: 32 bytes received need a body of 16.
    if (count > kFsMaxFields || body != size - kHeaderBytes) {
        why = "a record whose counts do not match its size";
        return false;
    }
    std::size_t at = kHeaderBytes;
    for (std::uint32_t i = 0; i < count; ++i) {
        // `at` never passes `size`, so this subtraction cannot wrap. Comparing what is left, here
        // and for the length below, avoids a sum that could overflow.
        if (size - at < kFieldHeaderBytes) {
            why = "a record cut inside a field";
            return false;
        }
        const std::uint16_t id = take<std::uint16_t>(bytes + at);
        const std::uint32_t length = take<std::uint32_t>(bytes + at + 4);
        at += kFieldHeaderBytes;
        if (length > size - at) {
            why = "a record field longer than the record";
            return false;
        }
        out.fields.emplace_back(id, std::string(bytes + at, length));
        at += length;
    }
    // The loop stops after the stated number of fields, so leftover bytes show a count that is too
    // small.
    if (at != size) {
        why = "a record with bytes after its fields";
        return false;
    }
    return true;
}

// The descriptors stay the caller's to close, whether sending succeeds or not; the kernel gives
// the receiver its own duplicates.
bool zelFsSend(int socket, const zelFsRecord &record, const std::vector<int> &fds, std::string &why)
{
    const std::string bytes = record.encode();
    if (bytes.empty()) {
        why = "the record does not fit its size limit";
        return false;
    }
    if (fds.size() > std::size_t(kFsMaxFds)) {
        why = "too many descriptors for one record";
        return false;
    }
    struct iovec io;
    io.iov_base = const_cast<char *>(bytes.data());
    io.iov_len = bytes.size();
    struct msghdr message;
    std::memset(&message, 0, sizeof message);
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof(int) * kFsMaxFds)];
    if (!fds.empty()) {
        std::memset(control, 0, sizeof control);
        message.msg_control = control;
        // The buffer has room for kFsMaxFds descriptors, but the length given covers just those
        // being sent.
        message.msg_controllen = CMSG_SPACE(sizeof(int) * fds.size());
        struct cmsghdr *header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
        std::memcpy(CMSG_DATA(header), fds.data(), sizeof(int) * fds.size());
    }
    ssize_t sent;
    do {
        sent = ::sendmsg(socket, &message, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent != ssize_t(bytes.size())) {
        why = sent < 0 ? std::string("the record could not be sent: ") + std::strerror(errno)
                       : std::string("the record was sent in part");
        return false;
    }
    return true;
}

zelFsReceived zelFsReceive(int socket, zelFsRecord &record, std::vector<int> &fds, int timeoutMs, std::string &why)
{
    // Clears the list without closing anything, so pass one that no longer owns descriptors.
    fds.clear();
    struct pollfd waitFor = {socket, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&waitFor, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready == 0)
        return zelFsReceived::Timeout;
    if (ready < 0) {
        why = std::string("waiting for a record failed: ") + std::strerror(errno);
        return zelFsReceived::Closed;
    }
    // One byte above the limit lets a message of 65537 bytes arrive whole and be refused by
    // decode; a longer one sets MSG_TRUNC.
    std::string buffer(kFsMaxRecordBytes + 1, '\0');
    struct iovec io;
    io.iov_base = &buffer[0];
    io.iov_len = buffer.size();
    // Room for four descriptors beyond the limit, so that a fifth is received, counted and closed
    // below.
    alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof(int) * (kFsMaxFds + 4))];
    struct msghdr message;
    std::memset(&message, 0, sizeof message);
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got;
    do {
        got = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        why = std::string("reading a record failed: ") + std::strerror(errno);
        return zelFsReceived::Closed;
    }
    // Descriptors are collected before any check of the message, because they are already open in
    // this process and the Damaged path has to close them.
    for (struct cmsghdr *header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS)
            continue;
        // The payload length divided by the size of an int: 8 bytes after the control header are
        // two descriptors.
        const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
            int fd;
            std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof(int));
            fds.push_back(fd);
        }
    }
    // Zero bytes without descriptors mean the peer has closed. Zero bytes with descriptors go on
    // to decode, which refuses them, so the descriptors get closed.
    if (got == 0 && fds.empty())
        return zelFsReceived::Closed;
    // decode runs last, and only on a message that was not truncated and has few enough
    // descriptors.
    if ((message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) || fds.size() > std::size_t(kFsMaxFds)
        || !zelFsRecord::decode(buffer.data(), std::size_t(got), record, why)) {
        if (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC))
            why = "a message longer than a record";
        else if (fds.size() > std::size_t(kFsMaxFds))
            why = "a record with too many descriptors";
        zelFsCloseAll(fds);
        return zelFsReceived::Damaged;
    }
    return zelFsReceived::Record;
}

// Negative entries are skipped. Emptying the list makes a second call on it do nothing, which
// callers rely on when several paths close the same list.
void zelFsCloseAll(std::vector<int> &fds)
{
    for (int fd : fds)
        if (fd >= 0)
            ::close(fd);
    fds.clear();
}

} // namespace TVX
