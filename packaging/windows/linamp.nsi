; The Windows installer of Linamp_232 and Linamp_USB, for Debian's makensis:
;   makensis -DVERSION=0.1 -DLINAMP_232=path\Linamp_232.exe -DLINAMP_USB=path\Linamp_USB.exe
;            -DICON=path\linamp.ico -DMUTEX_232=name -DMUTEX_USB=name
;            -DOUTFILE=path\Linamp-0.1-setup.exe linamp.nsi
; Per user: no administrator rights asked, the uninstaller registered under
; HKCU. "/S" installs silently, "/D=DIR" (last on the line) chooses the folder.
; The settings the programs keep under HKCU\Software\Kavro stay when they go.
; Neither installs nor uninstalls while a program runs (its files are locked
; then): it says so, and silently it ends with exit code 2, touching nothing.

!ifndef VERSION | LINAMP_232 | LINAMP_USB | ICON | MUTEX_232 | MUTEX_USB | OUTFILE
  !error "define VERSION, LINAMP_232, LINAMP_USB, ICON, MUTEX_232, MUTEX_USB and OUTFILE"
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
!include "FileFunc.nsh"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"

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

; The programs' single-instance mutexes (ProgramProfile): one that exists is
; a program running. $0: what is done ("install", "uninstall").
!macro REFUSE_WHILE_RUNNING un
Function ${un}RefuseWhileRunning
  check:
    StrCpy $1 ""
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${MUTEX_232}") p .r2'
    StrCmp $2 0 +3
      System::Call 'kernel32::CloseHandle(p r2)'
      StrCpy $1 "Linamp_232"
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${MUTEX_USB}") p .r2'
    StrCmp $2 0 usb_done
      System::Call 'kernel32::CloseHandle(p r2)'
      StrCmp $1 "" 0 +3
        StrCpy $1 "Linamp_USB is running"
        Goto usb_done
      StrCpy $1 "Linamp_232 and Linamp_USB are running"
      Goto said
  usb_done:
    StrCmp $1 "" done
    StrCmp $1 "Linamp_USB is running" said
    StrCpy $1 "$1 is running"
  said:
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "$1, and its files can't be replaced while it runs.$\r$\n$\r$\nClose it, then choose Retry to $0 Linamp; Cancel leaves everything as it is." \
      /SD IDCANCEL IDRETRY check
    SetErrorLevel 2
    Quit
  done:
FunctionEnd
!macroend
!insertmacro REFUSE_WHILE_RUNNING ""
!insertmacro REFUSE_WHILE_RUNNING "un."

Function .onInit
  StrCpy $0 "install"
  Call RefuseWhileRunning
FunctionEnd

Function un.onInit
  StrCpy $0 "uninstall"
  Call un.RefuseWhileRunning
FunctionEnd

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
  ; In KiB, what the installed apps list shows.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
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
