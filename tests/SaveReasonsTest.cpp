// SPDX-License-Identifier: GPL-3.0-or-later
#include "saves/SaveReasons.h"
#include "CoreTestSupport.h"

#ifdef Q_OS_UNIX
#include <cerrno>
#endif
#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace {

// The reason a user reads is Spanish whatever the system's language, and a
// code without a known meaning is named rather than guessed at.
TEST(SaveToFile, ReasonsForTheSystemsErrorCodes)
{
    // The rows are picked at compile time, Windows error codes or errno values, and only the last
    // row, code 0, is common to both. Two codes may share one text: EACCES and EPERM both say that
    // there is no permission to write, so the code cannot be told back from the reason.
    const struct {
        // Handed straight to SaveFailureReason, so no row needs a disk that is really full or a
        // folder that is really missing. The Windows constants are wider than int, but a constant
        // whose value fits may stand in a braced list.
        int code;
        // The whole text, compared exactly, accents included. A code with no meaning of its own
        // carries its decimal number: ENOSYS is 38 on Linux, which gives "error del sistema 38".
        QString reason;
    } cases[] = {
#ifdef Q_OS_WIN
        {ERROR_DISK_FULL, QStringLiteral("no queda espacio en el disco")},
        {ERROR_HANDLE_DISK_FULL, QStringLiteral("no queda espacio en el disco")},
        {1295 /* ERROR_DISK_QUOTA_EXCEEDED */,
         QStringLiteral("se ha agotado el espacio en disco que tiene asignado")},
        {ERROR_ACCESS_DENIED, QStringLiteral("no tiene permiso de escritura")},
        {ERROR_WRITE_PROTECT, QStringLiteral("el disco es de solo lectura o está protegido contra escritura")},
        {ERROR_PATH_NOT_FOUND, QStringLiteral("la carpeta no existe")},
        {ERROR_FILENAME_EXCED_RANGE, QStringLiteral("el nombre del fichero o su ruta son demasiado largos")},
        {ERROR_INVALID_NAME, QStringLiteral("el nombre del fichero no es válido en ese disco")},
        {ERROR_WRITE_FAULT, QStringLiteral("el disco ha dado un error al escribir")},
        {ERROR_NOT_READY, QStringLiteral("el disco no está disponible")},
        {ERROR_TOO_MANY_OPEN_FILES, QStringLiteral("hay demasiados ficheros abiertos")},
        {ERROR_SHARING_VIOLATION, QStringLiteral("el fichero está en uso por otro programa")},
        {ERROR_FILE_TOO_LARGE, QStringLiteral("el fichero supera el tamaño máximo que admite ese disco")},
        {ERROR_CALL_NOT_IMPLEMENTED, QStringLiteral("error del sistema %1").arg(ERROR_CALL_NOT_IMPLEMENTED)},
#else
        {ENOSPC, QStringLiteral("no queda espacio en el disco")},
        {EDQUOT, QStringLiteral("se ha agotado el espacio en disco que tiene asignado")},
        {EACCES, QStringLiteral("no tiene permiso de escritura")},
        {EPERM, QStringLiteral("no tiene permiso de escritura")},
        {EROFS, QStringLiteral("el disco es de solo lectura o está protegido contra escritura")},
        {ENOENT, QStringLiteral("la carpeta no existe")},
        {ENOTDIR, QStringLiteral("la carpeta no existe")},
        {ENAMETOOLONG, QStringLiteral("el nombre del fichero o su ruta son demasiado largos")},
        {EIO, QStringLiteral("el disco ha dado un error al escribir")},
        {EMFILE, QStringLiteral("hay demasiados ficheros abiertos")},
        {EISDIR, QStringLiteral("ya existe una carpeta con ese nombre")},
        {ETXTBSY, QStringLiteral("el fichero está en uso por otro programa")},
        {ENOSYS, QStringLiteral("error del sistema %1").arg(ENOSYS)},
        // With no limit of the file size set (ulimit -f), the disk's.
        {EFBIG, QStringLiteral("el fichero supera el tamaño máximo que admite ese disco")},
#endif
        {0, QStringLiteral("el sistema no ha indicado el motivo")},
    };
    // EXPECT rather than ASSERT, so that one wrong reason does not hide the rows after it; the
    // code printed on failure tells which row it was.
    for (const auto& c : cases)
        EXPECT_EQ(SaveFailureReason(c.code), c.reason) << c.code;
}

}  // namespace
