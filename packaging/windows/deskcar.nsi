; The Windows installer: deskcar.exe in Program Files, a Start-menu shortcut, an uninstaller, an
; entry in Programs and Features, and a firewall rule that lets phones on a private network reach
; deskcar's keypad page. Built on Linux by build.sh:
;   makensis -DVERSION=x.y.z -DEXE=path\to\deskcar.exe -DLICENSE=path\to\LICENSE -DOUT=setup.exe
; A 64-bit installer for a 64-bit program: it sees the 64-bit Program Files and registry.
Target amd64-unicode
SetCompressor /SOLID lzma

!include "MUI2.nsh"

!define NAME "deskcar"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\deskcar"
!define NETSH '"$SYSDIR\netsh.exe" advfirewall firewall'

Name "${NAME} ${VERSION}"
OutFile "${OUT}"
InstallDir "$PROGRAMFILES64\${NAME}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
BrandingText "${NAME} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${NAME}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${NAME} installer"
VIAddVersionKey "LegalCopyright" "MIT License"

!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
; "Run deskcar" starts it once the installer's window has gone, not from the Finish page:
; deskcar freezes the desktop as it starts, and the page would stay in its picture.
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_FUNCTION RunOnceClosed
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "TradChinese"

Var runOnceClosed

Function RunOnceClosed
    StrCpy $runOnceClosed 1
FunctionEnd

Function .onGUIEnd
    StrCmp $runOnceClosed 1 0 +2
    Exec '"$INSTDIR\deskcar.exe"'
FunctionEnd

Section "deskcar"
    SetOutPath "$INSTDIR"
    File "/oname=deskcar.exe" "${EXE}"
    File "/oname=LICENSE.txt" "${LICENSE}"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    SetShellVarContext all
    CreateShortcut "$SMPROGRAMS\deskcar.lnk" "$INSTDIR\deskcar.exe"

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "the deskcar authors"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\deskcar.exe,0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}

    ; Phones reach the keypad page on private networks only (home, office), never on public
    ; ones (a café's Wi-Fi). A rule left by an earlier install is replaced, not doubled.
    nsExec::ExecToLog '${NETSH} delete rule name="deskcar"'
    Pop $0
    nsExec::ExecToLog '${NETSH} add rule name="deskcar" dir=in action=allow program="$INSTDIR\deskcar.exe" profile=private enable=yes'
    Pop $0
SectionEnd

Section "Uninstall"
    nsExec::ExecToLog '${NETSH} delete rule name="deskcar"'
    Pop $0
    SetShellVarContext all
    Delete "$SMPROGRAMS\deskcar.lnk"
    Delete "$INSTDIR\deskcar.exe"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
