/*
 * Parses a statm line strictly, so "2048 512 90" gives 512 and "2048 +512" gives -1.
 */
#include "platform/zelprocstatm.h"

#include <QList>

namespace TVX {

qint64 residentPagesFromStatm(const QByteArray &line)
{
    // simplified() drops the trailing newline and merges runs of spaces, which would otherwise
    // yield empty fields.
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() < 2)
        return -1;
    qint64 values[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        const QByteArray &field = fields.at(i);
        // toLongLong alone would accept signs and surrounding junk such as "+12".
        for (char c : field)
            if (c < '0' || c > '9')
                return -1;
        bool ok = false;
        values[i] = field.toLongLong(&ok);
        // Reached by an empty field or a number too large for qint64.
        if (!ok)
            return -1;
    }
    return values[1];
}

} // namespace TVX
