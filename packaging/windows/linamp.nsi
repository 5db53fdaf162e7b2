; The Windows installer of Linamp_232 and Linamp_USB, for Debian's makensis:
;   makensis -DVERSION=0.1 -DLINAMP_232=path\Linamp_232.exe -DLINAMP_USB=path\Linamp_USB.exe
;            -DOUTFILE=path\Linamp-0.1-setup.exe linamp.nsi
; Per user: no administrator rights asked, the uninstaller registered under
; HKCU. "/S" installs silently, "/D=DIR" (last on the line) chooses the folder.
; The settings the programs keep under HKCU\Software\Kavro stay when they go.

!ifndef VERSION | LINAMP_232 | LINAMP_USB | OUTFILE
  !error "define VERSION, LINAMP_232, LINAMP_USB and OUTFILE"
!endif

Unicode true
; 64-bit: a 32-bit installer does not run under a 64-bit-only Wine.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Linamp"
!define DRIVER_NOTE "Linamp_USB talks to the amplifier through the FTDI D2XX driver (FTD2XX.DLL). Install that driver from the maker of the USB adapter before connecting; without it Linamp_USB starts but cannot connect. Linamp_232 needs no driver beyond the COM port's own."

Name "Linamp ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Linamp"
ShowInstDetails show
ShowUninstDetails show

!include "MUI2.nsh"

!define MUI_FINISHPAGE_TITLE "Linamp is installed"
!define MUI_FINISHPAGE_TEXT "${DRIVER_NOTE}$\r$\n$\r$\nThe Start menu holds both programs under Linamp."
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\README.txt"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Show the README"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section "Linamp" SecMain
  SectionIn RO
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File "/oname=Linamp_232.exe" "${LINAMP_232}"
  File "/oname=Linamp_USB.exe" "${LINAMP_USB}"

  FileOpen $0 "$INSTDIR\README.txt" w
  FileWrite $0 "Linamp ${VERSION}: remote terminal for the ORVANT linear amplifier.$\r$\n$\r$\n"
  FileWrite $0 "Linamp_232 reaches the amplifier through a COM port, Linamp_USB through its USB port.$\r$\n$\r$\n"
  FileWrite $0 "${DRIVER_NOTE}$\r$\n"
  FileClose $0

  CreateDirectory "$SMPROGRAMS\Linamp"
  CreateShortcut "$SMPROGRAMS\Linamp\Linamp_232.lnk" "$INSTDIR\Linamp_232.exe"
  CreateShortcut "$SMPROGRAMS\Linamp\Linamp_USB.lnk" "$INSTDIR\Linamp_USB.exe"
  CreateShortcut "$SMPROGRAMS\Linamp\Uninstall Linamp.lnk" "$INSTDIR\Uninstall.exe"

  WriteUninstaller "$INSTDIR\Uninstall.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Linamp"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Kavro"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Linamp_232.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  Delete "$INSTDIR\Linamp_232.exe"
  Delete "$INSTDIR\Linamp_USB.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\Uninstall.exe"
  ; Only if empty: files the operator put there stay.
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Linamp\Linamp_232.lnk"
  Delete "$SMPROGRAMS\Linamp\Linamp_USB.lnk"
  Delete "$SMPROGRAMS\Linamp\Uninstall Linamp.lnk"
  RMDir "$SMPROGRAMS\Linamp"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
