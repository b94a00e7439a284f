// Its own executable: the handler stays installed for the life of the process.
#include "app/startup.h"

#include <QtGlobal>

#include <gtest/gtest.h>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

TEST(MessageHandler, DiscardsWarningsInsteadOfWritingToStderr)
{
    char path[] = "/tmp/qv-stderr-XXXXXX";
    const int capture = mkstemp(path);
    ASSERT_GE(capture, 0);
    fflush(stderr);
    // Descriptor 2 itself is redirected, which also catches output that bypasses stdio; the
    // duplicate keeps the real stderr.
    const int saved = dup(2);
    dup2(capture, 2);

    installMessageHandler();
    qWarning("this warning must go nowhere");
    qCritical("nor this one");
    qDebug("nor this");

    // Flush before restoring, or buffered text would reach the real stderr and escape the size
    // check.
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    const off_t size = lseek(capture, 0, SEEK_END);
    close(capture);
    unlink(path);
    EXPECT_EQ(size, 0);
}
