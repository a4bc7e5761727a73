// SPDX-License-Identifier: GPL-3.0-or-later
#include "saves/SaveReasons.h"

#include "saves/SystemFiles.h"

namespace {

// The reasons a user is given, each in one place: the system's own texts
// follow the system's language, and ours are Spanish. Null for a problem
// that has no text of its own.
const char16_t* ProblemText(SaveProblem problem)
{
    // There is no default label, so a compiler that checks enum switches can point out a
    // SaveProblem added without a case; at run time such a value would get null, like the three at
    // the end.
    switch (problem) {
    case SaveProblem::NoReasonGiven: return u"el sistema no ha indicado el motivo";
    case SaveProblem::DiskFull: return u"no queda espacio en el disco";
    case SaveProblem::QuotaExceeded: return u"se ha agotado el espacio en disco que tiene asignado";
    case SaveProblem::NoPermission: return u"no tiene permiso de escritura";
    case SaveProblem::ReadOnlyDisk: return u"el disco es de solo lectura o está protegido contra escritura";
    case SaveProblem::FolderMissing: return u"la carpeta no existe";
    case SaveProblem::NameTooLong: return u"el nombre del fichero o su ruta son demasiado largos";
    case SaveProblem::InvalidName: return u"el nombre del fichero no es válido en ese disco";
    case SaveProblem::TooManyLinks: return u"la ruta tiene demasiados enlaces simbólicos";
    case SaveProblem::DiskFailed: return u"el disco ha dado un error al escribir";
    case SaveProblem::DiskGone: return u"el disco no está disponible";
    case SaveProblem::TooManyOpenFiles: return u"hay demasiados ficheros abiertos";
    case SaveProblem::NoMemory: return u"no hay memoria suficiente";
    case SaveProblem::TooLargeForDisk: return u"el fichero supera el tamaño máximo que admite ese disco";
    case SaveProblem::OverFileSizeLimit:
        return u"el fichero supera el tamaño máximo que el sistema permite escribir a este programa (ulimit -f)";
    case SaveProblem::Busy: return u"el fichero está en uso por otro programa";
    case SaveProblem::FolderInTheWay: return u"ya existe una carpeta con ese nombre";
    case SaveProblem::NotAPlainFile:
        return u"con ese nombre hay un dispositivo o una tubería, no un fichero";
    case SaveProblem::ReadOnlyFile: return u"el fichero es de solo lectura";
    // NameTaken makes CreateTemporary try another name, yet it still reaches ReasonText when ten
    // names in a row are taken.
    case SaveProblem::NameTaken:
    case SaveProblem::CannotSync:
    case SaveProblem::Unknown: break;
    }
    return nullptr;
}

}  // namespace

// The result is never empty, and it must stay so: ResolveTarget, SavePending and SyncFolders read
// an empty reason as success, so an empty text here would turn a failure into a saved file.
QString ReasonText(const SaveError& error)
{
    if (const char16_t* text = ProblemText(error.Problem))
        return QString::fromUtf16(text);
    // This calls itself once at most, because NoReasonGiven has a text of its own; taking that
    // text away would make the recursion endless.
    if (error.Code == 0)
        return ReasonText({SaveProblem::NoReasonGiven});
    // With no text but a code, the number itself is shown: code 5 gives "error del sistema 5".
    return QStringLiteral("error del sistema %1").arg(error.Code);
}

// Takes a bare system error number through Classify, so that it is worded just as a SaveError from
// a batch is.
QString SaveFailureReason(int systemError)
{
    return ReasonText(SystemFiles::Classify(systemError));
}

// A whole sentence, unlike the reasons, which are lower-case fragments without a full stop;
// FileBatch tracks Unconfirmed apart from failure, so a file can be Saved and still call for this
// note.
QString UnconfirmedNote()
{
    return QStringLiteral("Ese disco no permite comprobar que los datos hayan quedado guardados en él: "
                          "expúlsalo de forma segura antes de retirarlo.");
}
