/*
 * Makes a throw-away set of TLS files in a folder by running the openssl program: a CA key and
 * certificate, three server certificates signed by that CA, and one self-signed certificate. The
 * constructor does all the work and records the outcome in m_ok, so isValid() must be checked
 * before using any path. The accessors only join a name to the folder and never check that the
 * file exists.
 */
#pragma once

// TLS certificates of a test's own, made with the openssl program: a CA that
// the test makes trusted (SSL_CERT_FILE), and server certificates signed by
// it for 127.0.0.1, for another host and already expired, plus one signed
// by itself.

#include <QDir>
#include <QProcess>
#include <QStringList>

class TestCertificates
{
public:
    explicit TestCertificates(const QString &folder)
        : m_dir(folder)
    {
        // The && chain stops at the first failed step, and later files are then never made;
        // "expired" gets -1 days, so its validity already lies in the past.
        m_ok = run({ "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                   path("ca.key"), "-out", path("ca.pem"), "-days", "30", "-subj", "/CN=vesk test CA" })
            && signed_("good", "IP:127.0.0.1,DNS:localhost", "30") && signed_("otherhost", "DNS:other.example", "30")
            && signed_("expired", "IP:127.0.0.1", "-1")
            && run({ "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                path("selfsigned.key"), "-out", path("selfsigned.pem"), "-days", "30", "-subj", "/CN=127.0.0.1",
                "-addext", "subjectAltName=IP:127.0.0.1" });
    }

    bool isValid() const { return m_ok; }
    QString caFile() const { return path("ca.pem"); }
    // name: good, otherhost, expired, selfsigned.
    QString certificate(const QString &name) const { return path(name + ".pem"); }
    QString key(const QString &name) const { return path(name + ".key"); }

private:
    QString path(const QString &name) const { return m_dir.absoluteFilePath(name); }

    // Writes the subjectAltName into name.ext, makes a key and CSR with CN=name, then has the CA
    // sign it with that extension; -CAcreateserial creates the CA's serial file on the first
    // signing.
    bool signed_(const QString &name, const QString &altNames, const QString &days)
    {
        QFile ext(path(name + ".ext"));
        if (!ext.open(QIODevice::WriteOnly))
            return false;
        ext.write("subjectAltName=" + altNames.toLatin1() + "\n");
        ext.close();
        return run({ "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                   path(name + ".key"), "-out", path(name + ".csr"), "-subj", "/CN=" + name })
            && run({ "x509", "-req", "-in", path(name + ".csr"), "-CA", path("ca.pem"), "-CAkey", path("ca.key"),
                "-CAcreateserial", "-out", path(name + ".pem"), "-days", days, "-extfile", path(name + ".ext") });
    }

    // True only when openssl started, ended within 60 seconds, exited normally and returned 0.
    static bool run(const QStringList &arguments)
    {
        QProcess openssl;
        openssl.setProcessChannelMode(QProcess::MergedChannels);
        openssl.start(QStringLiteral("openssl"), arguments);
        return openssl.waitForFinished(60000) && openssl.exitStatus() == QProcess::NormalExit
            && openssl.exitCode() == 0;
    }

    QDir m_dir;
    bool m_ok = false;
};
