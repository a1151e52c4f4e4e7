; The station installer: one setup program for 32-bit and 64-bit Windows 7 to 11.
;
; makensis defines (scripts/build-installer.sh passes them):
;   VERSION     the programs' version (the project version in CMakeLists.txt)
;   X64_DIR     the 64-bit station folder (executables at the top, bin\ below)
;   X86_DIR     the 32-bit station folder
;   FILE_LIST   an include that deletes, relative to $INSTDIR, every file of both folders
;   OUTFILE     the setup program to write
;   TARGET      optional makensis target; the default x86-unicode stub runs on every Windows
;
; The station folder holds the site's settings (bin\*.ini) and logs (Log\) beside the programs,
; so it must be a folder the operator's account can write. Installing over a station replaces
; the programs only; removing it keeps the settings and logs unless the operator ticks them.

Unicode true
!ifdef TARGET
Target ${TARGET}
!endif
SetCompressor /SOLID lzma

!include MUI2.nsh
!include LogicLib.nsh
!include x64.nsh
!include FileFunc.nsh
!include Sections.nsh

!define PRODUCT veskStation
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define SHORTCUT_NAME "地磅启动服务"
!define MENU_FOLDER "$SMPROGRAMS\${SHORTCUT_NAME}"
!define SUPERVISOR veskCommStartup.exe
!define SERVICE veskComm.exe
!define USERS_SID "*S-1-5-32-545"

Name "${SHORTCUT_NAME} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "C:\${PRODUCT}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
ShowInstDetails show
ShowUninstDetails show

!define MUI_ABORTWARNING
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE CheckStationFolder
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "English"

LangString AskEndPrograms ${LANG_SIMPCHINESE} "地磅启动服务或 veskComm.exe 正在运行，需要先结束它们。现在结束？"
LangString AskEndPrograms ${LANG_ENGLISH} "The weighbridge supervisor or veskComm.exe is running and must be ended first. End them now?"
LangString EndingPrograms ${LANG_SIMPCHINESE} "结束 veskCommStartup.exe 和 veskComm.exe"
LangString EndingPrograms ${LANG_ENGLISH} "Ending veskCommStartup.exe and veskComm.exe"
LangString StillRunning ${LANG_SIMPCHINESE} "无法结束正在运行的程序，请退出地磅启动服务和 veskComm.exe 后重试。"
LangString StillRunning ${LANG_ENGLISH} "The running programs could not be ended. Exit the weighbridge supervisor and veskComm.exe, then try again."
LangString NotWritable ${LANG_SIMPCHINESE} "Program Files 下的目录操作员无法写入（配置和日志保存在程序旁边），请选择其他目录，例如 C:\${PRODUCT}。"
LangString NotWritable ${LANG_ENGLISH} "Operators cannot write below Program Files, and the station keeps its settings and logs beside the programs. Choose another folder, e.g. C:\${PRODUCT}."
LangString UninstallLink ${LANG_SIMPCHINESE} "卸载${SHORTCUT_NAME}"
LangString UninstallLink ${LANG_ENGLISH} "Uninstall ${SHORTCUT_NAME}"
LangString ProgramsSection ${LANG_SIMPCHINESE} "程序和快捷方式"
LangString ProgramsSection ${LANG_ENGLISH} "Programs and shortcuts"
LangString DataSection ${LANG_SIMPCHINESE} "站点配置和日志"
LangString DataSection ${LANG_ENGLISH} "Settings and logs"
LangString DataSectionHelp ${LANG_SIMPCHINESE} "勾选后同时删除本站的配置文件 (bin\*.ini) 和全部日志 (Log\)。"
LangString DataSectionHelp ${LANG_ENGLISH} "Tick to delete this station's settings (bin\*.ini) and all its logs (Log\) as well."

; Sets $0 to 1 when $INSTDIR is the folder on the stack or lies below it.
Function IsBelowFolder
    Exch $1
    Push $2
    StrCpy $0 0
    ${If} $1 != ""
        StrLen $2 "$1\"
        StrCpy $2 "$INSTDIR\" $2
        ${If} $2 == "$1\"
            StrCpy $0 1
        ${EndIf}
    ${EndIf}
    Pop $2
    Pop $1
FunctionEnd

Function CheckStationFolder
    Push $PROGRAMFILES32
    Call IsBelowFolder
    ${If} $0 == 0
        Push $PROGRAMFILES64
        Call IsBelowFolder
    ${EndIf}
    ${If} $0 == 1
        MessageBox MB_OK|MB_ICONEXCLAMATION "$(NotWritable)" /SD IDOK
        Abort
    ${EndIf}
FunctionEnd

; PROCESSENTRY32W as the System plugin sees it: the fields before the process id, the fields
; between it and the executable's name, and the size the snapshot functions insist on.
!if ${NSIS_PTR_SIZE} > 4
    !define ENTRY_SIZE 568
    !define ENTRY_MIDDLE "i, p, i, i, i, i, i"
    !define ENTRY_TAIL ", i"
!else
    !define ENTRY_SIZE 556
    !define ENTRY_MIDDLE "p, i, i, i, i, i"
    !define ENTRY_TAIL ""
!endif

!macro COUNT_IF_HELD_OPEN file
    ${If} ${FileExists} "${file}"
        ClearErrors
        FileOpen $R8 "${file}" a
        ${If} ${Errors}
            IntOp $R9 $R9 + 1
        ${Else}
            FileClose $R8
        ${EndIf}
    ${EndIf}
!macroend

Var waitRound
Var supervisorsEnded

!macro DEFINE_END_RUNNING_PROGRAMS un
; $R1 = how many processes run the executable named $R0 (without regard to case); with $R2 = 1
; they are ended as well. Wine's taskkill cannot see every process; the snapshot can, on
; Windows and Wine alike.
Function ${un}ProcessesNamed
    StrCpy $R1 0
    System::Call 'kernel32::CreateToolhelp32Snapshot(i 2, i 0) p .R3'
    ${If} $R3 P= -1
        Return
    ${EndIf}
    System::Call '*(i ${ENTRY_SIZE}, i, i, ${ENTRY_MIDDLE}, &w260${ENTRY_TAIL}) p .R4'
    System::Call 'kernel32::Process32FirstW(p R3, p R4) i .R5'
    ${DoWhile} $R5 <> 0
        System::Call '*$R4(i, i, i .R6, ${ENTRY_MIDDLE}, &w260 .R7)'
        ${If} $R7 == $R0
            IntOp $R1 $R1 + 1
            ${If} $R2 = 1
                System::Call 'kernel32::OpenProcess(i 1, i 0, i R6) p .R8'
                ${If} $R8 P<> 0
                    System::Call 'kernel32::TerminateProcess(p R8, i 0)'
                    System::Call 'kernel32::CloseHandle(p R8)'
                ${EndIf}
            ${EndIf}
        ${EndIf}
        System::Call 'kernel32::Process32NextW(p R3, p R4) i .R5'
    ${Loop}
    System::Free $R4
    System::Call 'kernel32::CloseHandle(p R3)'
FunctionEnd

; $R9 = 0 when neither program runs and no station executable is held open. A running
; program keeps its executable open, so one that cannot be opened for writing is still in use.
Function ${un}CountRunning
    StrCpy $R9 0
    StrCpy $R0 ${SUPERVISOR}
    Call ${un}ProcessesNamed
    IntOp $R9 $R9 + $R1
    StrCpy $R0 ${SERVICE}
    Call ${un}ProcessesNamed
    IntOp $R9 $R9 + $R1
    !insertmacro COUNT_IF_HELD_OPEN "$INSTDIR\${SUPERVISOR}"
    !insertmacro COUNT_IF_HELD_OPEN "$INSTDIR\${SERVICE}"
FunctionEnd

; The supervisor goes first: it would start the service again at its next tick.
Function ${un}EndRunningPrograms
    StrCpy $R2 0
    Call ${un}CountRunning
    ${IfThen} $R9 = 0 ${|} Return ${|}
    MessageBox MB_YESNO|MB_ICONQUESTION "$(AskEndPrograms)" /SD IDYES IDYES end
    Abort
    end:
    DetailPrint "$(EndingPrograms)"
    StrCpy $R2 1
    StrCpy $R0 ${SUPERVISOR}
    Call ${un}ProcessesNamed
    StrCpy $supervisorsEnded $R1
    StrCpy $R0 ${SERVICE}
    Call ${un}ProcessesNamed
    StrCpy $R2 0
    ; An ended process releases its executable a moment later.
    ${For} $waitRound 1 50
        Call ${un}CountRunning
        ${IfThen} $R9 = 0 ${|} Return ${|}
        Sleep 200
    ${Next}
    MessageBox MB_OK|MB_ICONSTOP "$(StillRunning)" /SD IDOK
    Abort
FunctionEnd
!macroend
!insertmacro DEFINE_END_RUNNING_PROGRAMS ""
!insertmacro DEFINE_END_RUNNING_PROGRAMS "un."

Section "-Station"
    SetShellVarContext all
    ; The folder page checks this too; a silent install with /D= passes no page.
    Call CheckStationFolder
    Call EndRunningPrograms

    SetOutPath "$INSTDIR"
    ; Never an ini file: the station's own settings stay byte for byte.
!if ${NSIS_PTR_SIZE} > 4
    File /r /x "*.ini" /x "Log" "${X64_DIR}/*"
!else
    ${If} ${RunningX64}
        File /r /x "*.ini" /x "Log" "${X64_DIR}/*"
    ${Else}
        File /r /x "*.ini" /x "Log" "${X86_DIR}/*"
    ${EndIf}
!endif
    CreateDirectory "$INSTDIR\bin"
    CreateDirectory "$INSTDIR\Log"
    ; A folder chosen outside C:\ may not let users write: settings and logs must be writable
    ; by the operator, the programs need not be.
    nsExec::Exec '"$SYSDIR\icacls.exe" "$INSTDIR\bin" /grant ${USERS_SID}:(OI)(CI)M'
    Pop $0
    nsExec::Exec '"$SYSDIR\icacls.exe" "$INSTDIR\Log" /grant ${USERS_SID}:(OI)(CI)M'
    Pop $0

    WriteUninstaller "$INSTDIR\uninstall.exe"
    SetOutPath "$INSTDIR"
    CreateShortcut "$SMSTARTUP\${SHORTCUT_NAME}.lnk" "$INSTDIR\${SUPERVISOR}"
    CreateDirectory "${MENU_FOLDER}"
    CreateShortcut "${MENU_FOLDER}\${SHORTCUT_NAME}.lnk" "$INSTDIR\${SUPERVISOR}"
    CreateShortcut "${MENU_FOLDER}\$(UninstallLink).lnk" "$INSTDIR\uninstall.exe"

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${SHORTCUT_NAME} (${PRODUCT})"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${SUPERVISOR}"
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

    ; The station must not stay unsupervised until the next log-on. Started through the shell,
    ; the supervisor runs as the logged-on operator, not with the installer's raised rights.
    ${If} $supervisorsEnded > 0
        Exec '"$WINDIR\explorer.exe" "$INSTDIR\${SUPERVISOR}"'
    ${EndIf}
SectionEnd

Section "!un.$(ProgramsSection)" UnPrograms
    SectionIn RO
    SetShellVarContext all
    Call un.EndRunningPrograms
    !include "${FILE_LIST}"
    Delete "$INSTDIR\uninstall.exe"
    Delete "$SMSTARTUP\${SHORTCUT_NAME}.lnk"
    Delete "${MENU_FOLDER}\${SHORTCUT_NAME}.lnk"
    Delete "${MENU_FOLDER}\$(UninstallLink).lnk"
    RMDir "${MENU_FOLDER}"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd

Section /o "un.$(DataSection)" UnData
    Delete "$INSTDIR\bin\*.ini"
    RMDir /r "$INSTDIR\Log"
SectionEnd

; Only empty folders go: whatever else the site keeps there stays.
Section "-un.Folders"
    RMDir "$INSTDIR\bin"
    RMDir "$INSTDIR"
SectionEnd

!insertmacro MUI_UNFUNCTION_DESCRIPTION_BEGIN
    !insertmacro MUI_DESCRIPTION_TEXT ${UnData} "$(DataSectionHelp)"
!insertmacro MUI_UNFUNCTION_DESCRIPTION_END

; "/REMOVEDATA" on the command line ticks the removal of settings and logs (for /S).
Function un.onInit
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/REMOVEDATA" $1
    ${IfNot} ${Errors}
        !insertmacro SelectSection ${UnData}
    ${EndIf}
FunctionEnd
