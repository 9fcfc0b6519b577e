#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// One run of a program of the build (a command-line job) as a test sees it.
struct ProgramRun {
    int code = -1; // the exit code; -1 when it crashed or did not end within two minutes
    QString out, err;
};

inline ProgramRun runProgram(const QString &program, const QStringList &args,
                             const QString &workingDirectory = QString())
{
    ProgramRun r;
    QProcess p;
    if (!workingDirectory.isEmpty())
        p.setWorkingDirectory(workingDirectory);
    p.start(program, args);
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}
