; SPDX-License-Identifier: GPL-3.0-or-later
; The Windows installer: Hitovia and Partivia for the user who runs it, with
; no administrator prompt. Everything goes into the user's own programs folder
; and under HKEY_CURRENT_USER, and the uninstaller takes back exactly that.
;
; packaging/release.sh builds it with makensis from the files of the zip:
;   makensis -INPUTCHARSET UTF8 -DVERSION=1.3.0 -DFILES=DIR -DLICENCE=FILE
;            -DICON=FILE -DWIZARD=FILE -DSIZE_KB=N -DOUTFILE=FILE
;            -DPROJECT_URL=URL -DBUGS_URL=URL instalador.nsi
; PROJECT_URL and BUGS_URL are the project's home and fault tracker, as
; CMakeLists.txt declares them.

Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma
; The file times inside are the zip's, which are the commit's: installing
; gives the same dates on every machine.
SetDateSave on
; A program file that cannot be replaced stops the installation: it never
; goes on with the old program left in place.
AllowSkipFiles off

!include MUI2.nsh
!include LogicLib.nsh

!define PRODUCT "Hitovia y Partivia"
!define PUBLISHER "Los autores de Hitovia y Partivia"
; One key, whatever the version, so that installing again replaces the entry
; in "Aplicaciones" instead of adding one.
!define APPS_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\HitoviaPartivia"
!define CLASSES "Software\Classes"
!define UNINSTALLER "Desinstalar.exe"
; The Start menu's shortcut to LÉEME.txt, named for what it is.
!define GUIDE "Guía de Hitovia y Partivia"

Name "${PRODUCT}"
Caption "Instalar ${PRODUCT} ${VERSION}"
UninstallCaption "Desinstalar ${PRODUCT}"
OutFile "${OUTFILE}"
BrandingText "${PRODUCT} ${VERSION}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
; Installing again goes where the last installation went.
InstallDirRegKey HKCU "${APPS_KEY}" "InstallLocation"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=3082 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=3082 "FileDescription" "Instalador de ${PRODUCT}"
VIAddVersionKey /LANG=3082 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=3082 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=3082 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=3082 "LegalCopyright" "GNU GPL, versión 3 o posterior"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${WIZARD}"
!define MUI_UNWELCOMEFINISHPAGE_BITMAP "${WIZARD}"
; Drawn pixel for pixel, never scaled into a blur: the icons sit in the
; middle, clear of any edge the page may cut.
!define MUI_WELCOMEFINISHPAGE_BITMAP_NOSTRETCH
!define MUI_UNWELCOMEFINISHPAGE_BITMAP_NOSTRETCH
!define MUI_ABORTWARNING

!define MUI_WELCOMEPAGE_TITLE "${PRODUCT} ${VERSION}"
!define MUI_WELCOMEPAGE_TEXT "Este asistente instala en su equipo dos utilidades para tracks GPS: Hitovia, que escribe un fichero de waypoints, uno cada tantos kilómetros a lo largo de un track, y Partivia, que divide un track en partes de tantos puntos como admita un GPS. Las dos abren tracks de OziExplorer (.plt), GPX (.gpx), KML (.kml, .kmz) y de relojes y GPS (.fit, .tcx).$\r$\n$\r$\nSe instalarán solo para su usuario, sin pedir permisos de administrador.$\r$\n$\r$\nPulse Siguiente para continuar."
!insertmacro MUI_PAGE_WELCOME

; The GPL asks for no acceptance to use the programs: the page informs, and
; its button only goes on.
!define MUI_LICENSEPAGE_TEXT_TOP "Hitovia y Partivia son software libre, distribuido bajo la licencia GNU GPL, versión 3 o posterior."
!define MUI_LICENSEPAGE_TEXT_BOTTOM "No hace falta aceptar esta licencia para usar los programas: lo que hace es permitirle copiarlos, modificarlos y redistribuirlos en las condiciones que establece."
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!insertmacro MUI_PAGE_LICENSE "${LICENCE}"

!define MUI_DIRECTORYPAGE_TEXT_TOP "Hitovia y Partivia se instalarán en la carpeta siguiente, solo para su usuario. Para elegir otra, pulse Examinar."
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES

!define MUI_FINISHPAGE_TITLE "${PRODUCT} ya están instalados"
!define MUI_FINISHPAGE_TEXT "Los encontrará en el menú Inicio y, al pulsar con el botón derecho sobre un fichero .plt, .gpx, .kml, .kmz, .fit o .tcx, en «Abrir con».$\r$\n$\r$\nLa guía, LÉEME.txt, está en el menú Inicio, como «${GUIDE}», y en la carpeta de instalación."

!define MUI_FINISHPAGE_RUN "$INSTDIR\Hitovia.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Abrir Hitovia"
!define MUI_FINISHPAGE_RUN_NOTCHECKED
; The page's second box, meant for a readme, makes the desktop shortcuts:
; they are there only when the user ticks it.
!define MUI_FINISHPAGE_SHOWREADME
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Crear accesos directos en el escritorio"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!define MUI_FINISHPAGE_SHOWREADME_FUNCTION DesktopIcons
!define MUI_FINISHPAGE_NOREBOOTSUPPORT
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "Spanish"

; --- what both sides share ---------------------------------------------------

; Waits until the program $R0 (named $R1) can be written: a program still
; running holds its file. The user closes it and retries, or cancels, which
; stops before anything was changed; a silent run cancels, and ends with an
; error.
!macro WaitUntilClosedFunction UN
Function ${UN}WaitUntilClosed
  IfFileExists "$R0" 0 done
  retry:
  ClearErrors
  FileOpen $0 "$R0" a
  IfErrors 0 closed
  MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
    "$R1 está abierto, y mientras lo esté no se puede sustituir ni quitar.$\r$\n$\r$\nCiérrelo y pulse Reintentar." \
    /SD IDCANCEL IDRETRY retry
  Abort "$R1 está abierto: no se ha cambiado nada."
  closed:
  FileClose $0
  done:
FunctionEnd
!macroend
!insertmacro WaitUntilClosedFunction ""
!insertmacro WaitUntilClosedFunction "un."

!macro WaitUntilClosed UN DIR PROGRAM
  StrCpy $R0 "${DIR}\${PROGRAM}.exe"
  StrCpy $R1 "${PROGRAM}"
  Call ${UN}WaitUntilClosed
!macroend

; Removes from DIR the files that the installer puts there, and DIR itself
; if nothing else is left in it: the user's own files stay.
!macro RemoveFiles DIR
  Delete "${DIR}\Hitovia.exe"
  Delete "${DIR}\Partivia.exe"
  Delete "${DIR}\hitovia.com"
  Delete "${DIR}\partivia.com"
  Delete "${DIR}\LÉEME.txt"
  Delete "${DIR}\LICENSE"
  Delete "${DIR}\NOTICES.txt"
  Delete "${DIR}\${UNINSTALLER}"
  RMDir "${DIR}"
!macroend

; --- installing ------------------------------------------------------------------

; PROGRAM in "Abrir con" of .plt, .gpx, .kml, .kmz, .fit and .tcx, through a type of its own (the
; command, the icon, the name) listed beside the extension's default, which
; stays whatever it was: another program's, or none.
!macro OpenWith PROGRAM DESCRIPTION
  WriteRegStr HKCU "${CLASSES}\${PROGRAM}.Track" "" "Track GPS"
  WriteRegStr HKCU "${CLASSES}\${PROGRAM}.Track" "FriendlyTypeName" "Track GPS"
  WriteRegStr HKCU "${CLASSES}\${PROGRAM}.Track\DefaultIcon" "" '"$INSTDIR\${PROGRAM}.exe",0'
  WriteRegStr HKCU "${CLASSES}\${PROGRAM}.Track\shell\open" "FriendlyAppName" "${PROGRAM}"
  WriteRegStr HKCU "${CLASSES}\${PROGRAM}.Track\shell\open\command" "" '"$INSTDIR\${PROGRAM}.exe" "%1"'
  WriteRegStr HKCU "${CLASSES}\.plt\OpenWithProgids" "${PROGRAM}.Track" ""
  WriteRegStr HKCU "${CLASSES}\.gpx\OpenWithProgids" "${PROGRAM}.Track" ""
  WriteRegStr HKCU "${CLASSES}\.kml\OpenWithProgids" "${PROGRAM}.Track" ""
  WriteRegStr HKCU "${CLASSES}\.kmz\OpenWithProgids" "${PROGRAM}.Track" ""
  WriteRegStr HKCU "${CLASSES}\.fit\OpenWithProgids" "${PROGRAM}.Track" ""
  WriteRegStr HKCU "${CLASSES}\.tcx\OpenWithProgids" "${PROGRAM}.Track" ""
  ; The program itself, for "Elegir otra aplicación" and its list.
  WriteRegStr HKCU "${CLASSES}\Applications\${PROGRAM}.exe" "FriendlyAppName" "${PROGRAM}"
  WriteRegStr HKCU "${CLASSES}\Applications\${PROGRAM}.exe\DefaultIcon" "" '"$INSTDIR\${PROGRAM}.exe",0'
  WriteRegStr HKCU "${CLASSES}\Applications\${PROGRAM}.exe\SupportedTypes" ".plt" ""
  WriteRegStr HKCU "${CLASSES}\Applications\${PROGRAM}.exe\SupportedTypes" ".gpx" ""
  WriteRegStr HKCU "${CLASSES}\Applications\${PROGRAM}.exe\SupportedTypes" ".kml" ""
  WriteRegStr HKCU "${CLASSES}\Applications\${PROGRAM}.exe\SupportedTypes" ".kmz" ""
  WriteRegStr HKCU "${CLASSES}\Applications\${PROGRAM}.exe\SupportedTypes" ".fit" ""
  WriteRegStr HKCU "${CLASSES}\Applications\${PROGRAM}.exe\SupportedTypes" ".tcx" ""
  WriteRegStr HKCU "${CLASSES}\Applications\${PROGRAM}.exe\shell\open\command" "" '"$INSTDIR\${PROGRAM}.exe" "%1"'
  CreateShortcut "$SMPROGRAMS\${PROGRAM}.lnk" "$INSTDIR\${PROGRAM}.exe" "" \
    "$INSTDIR\${PROGRAM}.exe" 0 SW_SHOWNORMAL "" "${DESCRIPTION}"
!macroend

!define HITOVIA_DESCRIPTION "Escribe un fichero de waypoints, uno cada tantos kilómetros a lo largo de un track"
!define PARTIVIA_DESCRIPTION "Divide un track en partes de tantos puntos como admita un GPS"

Function .onInit
  SetShellVarContext current
FunctionEnd

Section
  SetShellVarContext current
  ReadRegStr $1 HKCU "${APPS_KEY}" "InstallLocation"
  !insertmacro WaitUntilClosed "" "$INSTDIR" Hitovia
  !insertmacro WaitUntilClosed "" "$INSTDIR" Partivia
  ; Installed before into another folder: that copy goes, so that one
  ; installation stays, the one that "Aplicaciones" lists.
  ${If} $1 != ""
  ${AndIf} $1 != $INSTDIR
    !insertmacro WaitUntilClosed "" "$1" Hitovia
    !insertmacro WaitUntilClosed "" "$1" Partivia
    !insertmacro RemoveFiles "$1"
  ${EndIf}

  SetOutPath "$INSTDIR"
  File "${FILES}\Hitovia.exe"
  File "${FILES}\Partivia.exe"
  File "${FILES}\hitovia.com"
  File "${FILES}\partivia.com"
  File "${FILES}\LÉEME.txt"
  File "${FILES}\LICENSE"
  File "${FILES}\NOTICES.txt"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  !insertmacro OpenWith Hitovia "${HITOVIA_DESCRIPTION}"
  !insertmacro OpenWith Partivia "${PARTIVIA_DESCRIPTION}"
  ; The guide beside the programs, where a user who installed looks first.
  CreateShortcut "$SMPROGRAMS\${GUIDE}.lnk" "$INSTDIR\LÉEME.txt" "" "" 0 SW_SHOWNORMAL "" \
    "Cómo se usan Hitovia y Partivia"

  WriteRegStr HKCU "${APPS_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${APPS_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${APPS_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${APPS_KEY}" "DisplayIcon" '"$INSTDIR\Hitovia.exe",0'
  WriteRegStr HKCU "${APPS_KEY}" "URLInfoAbout" "${PROJECT_URL}"
  WriteRegStr HKCU "${APPS_KEY}" "HelpLink" "${BUGS_URL}"
  WriteRegStr HKCU "${APPS_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${APPS_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${APPS_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${APPS_KEY}" "EstimatedSize" ${SIZE_KB}
  WriteRegDWORD HKCU "${APPS_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${APPS_KEY}" "NoRepair" 1

  ; Explorer reads the new "Abrir con" entries at once.
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

Function DesktopIcons
  CreateShortcut "$DESKTOP\Hitovia.lnk" "$INSTDIR\Hitovia.exe" "" \
    "$INSTDIR\Hitovia.exe" 0 SW_SHOWNORMAL "" "${HITOVIA_DESCRIPTION}"
  CreateShortcut "$DESKTOP\Partivia.lnk" "$INSTDIR\Partivia.exe" "" \
    "$INSTDIR\Partivia.exe" 0 SW_SHOWNORMAL "" "${PARTIVIA_DESCRIPTION}"
FunctionEnd

; --- uninstalling ------------------------------------------------------------------

; Takes back what OpenWith wrote for PROGRAM: its own keys whole, and its
; names beside the extensions, whose keys go only when nothing else is left
; in them.
!macro RemoveOpenWith PROGRAM
  DeleteRegKey HKCU "${CLASSES}\${PROGRAM}.Track"
  DeleteRegKey HKCU "${CLASSES}\Applications\${PROGRAM}.exe"
  DeleteRegValue HKCU "${CLASSES}\.plt\OpenWithProgids" "${PROGRAM}.Track"
  DeleteRegValue HKCU "${CLASSES}\.gpx\OpenWithProgids" "${PROGRAM}.Track"
  DeleteRegValue HKCU "${CLASSES}\.kml\OpenWithProgids" "${PROGRAM}.Track"
  DeleteRegValue HKCU "${CLASSES}\.kmz\OpenWithProgids" "${PROGRAM}.Track"
  DeleteRegValue HKCU "${CLASSES}\.fit\OpenWithProgids" "${PROGRAM}.Track"
  DeleteRegValue HKCU "${CLASSES}\.tcx\OpenWithProgids" "${PROGRAM}.Track"
  Delete "$SMPROGRAMS\${PROGRAM}.lnk"
  Delete "$DESKTOP\${PROGRAM}.lnk"
!macroend

Function un.onInit
  SetShellVarContext current
FunctionEnd

Section Uninstall
  SetShellVarContext current
  !insertmacro WaitUntilClosed "un." "$INSTDIR" Hitovia
  !insertmacro WaitUntilClosed "un." "$INSTDIR" Partivia
  !insertmacro RemoveOpenWith Hitovia
  !insertmacro RemoveOpenWith Partivia
  Delete "$SMPROGRAMS\${GUIDE}.lnk"
  DeleteRegKey /ifempty HKCU "${CLASSES}\.plt\OpenWithProgids"
  DeleteRegKey /ifempty HKCU "${CLASSES}\.gpx\OpenWithProgids"
  DeleteRegKey /ifempty HKCU "${CLASSES}\.kml\OpenWithProgids"
  DeleteRegKey /ifempty HKCU "${CLASSES}\.kmz\OpenWithProgids"
  DeleteRegKey /ifempty HKCU "${CLASSES}\.fit\OpenWithProgids"
  DeleteRegKey /ifempty HKCU "${CLASSES}\.tcx\OpenWithProgids"
  DeleteRegKey /ifempty HKCU "${CLASSES}\.plt"
  DeleteRegKey /ifempty HKCU "${CLASSES}\.gpx"
  DeleteRegKey /ifempty HKCU "${CLASSES}\.kml"
  DeleteRegKey /ifempty HKCU "${CLASSES}\.kmz"
  DeleteRegKey /ifempty HKCU "${CLASSES}\.fit"
  DeleteRegKey /ifempty HKCU "${CLASSES}\.tcx"
  DeleteRegKey /ifempty HKCU "${CLASSES}\Applications"
  DeleteRegKey HKCU "${APPS_KEY}"
  ; On a user's first installation, the list that holds our entry was made
  ; for it.
  DeleteRegKey /ifempty HKCU "Software\Microsoft\Windows\CurrentVersion\Uninstall"
  !insertmacro RemoveFiles "$INSTDIR"
  ; The user's programs folder too, when nothing is left in it: where ours
  ; were the first programs installed there, the installer made it.
  RMDir "$LOCALAPPDATA\Programs"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd
