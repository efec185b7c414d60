; Tarvo's Windows installer: the CLAP plug-in and the VST3 bundle into the folders every 64-bit
; host scans, the manual and the license beside an uninstaller that Apps & features lists.
; packaging/windows/build-installer.sh builds it with Debian's makensis, from the folder the
; Windows release zip is made of:
;
;   makensis -DVERSION=<x.y.z> -DSTAGE=<folder> -DFILES=<files.nsh> -DOUTFILE=<setup.exe> tarvo.nsi
;
; FILES is written by build-installer.sh from STAGE: the macros that install and remove the
; manual, its pictures and the other documents, so the uninstaller's list cannot drift from
; what was installed.
;
; Command line (silent installs): /S installs silently; /COMPONENTS=clap,vst3 chooses the plug-in
; formats (either or both; without it, both). The uninstaller takes /S too.

!ifndef VERSION | STAGE | FILES | OUTFILE
  !error "define VERSION, STAGE, FILES and OUTFILE (packaging/windows/build-installer.sh does)"
!endif

; Debian's Wine, like 64-bit-only Windows installs, cannot run a 32-bit installer; a 64-bit one
; also sees the real Program Files and registry without redirection.
Target amd64-unicode
RequestExecutionLevel admin
ManifestDPIAware true
SetCompressor /SOLID lzma
; A file that cannot be written (a host holding the plug-in open) stops the install rather than
; leaving an old file beside new ones.
AllowSkipFiles off

!define PRODUCT "Tarvo"
!define PUBLISHER "The Tarvo developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tarvo"
!define CLAP_DIR "$COMMONFILES64\CLAP"
!define VST3_BUNDLE "$COMMONFILES64\VST3\Tarvo.vst3"
!define VST3_MODULE_DIR "${VST3_BUNDLE}\Contents\x86_64-win"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
; An upgrade goes where the earlier install went, unless /D= says otherwise.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

; What Explorer's Properties > Details shows for the installer itself.
VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} installer (CLAP and VST3 audio effect)"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (c) 2026 ${PUBLISHER}. MIT License."
VIAddVersionKey /LANG=1033 "LegalTrademarks" "VST is a registered trademark of Steinberg Media Technologies GmbH."

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "Sections.nsh"
!include "${FILES}"

!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_SMALLDESC

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${STAGE}/LICENSE.txt"
; The notices are for reading, not for agreeing to.
!define MUI_PAGE_HEADER_TEXT "Third-party notices"
!define MUI_PAGE_HEADER_SUBTEXT "Components built into Tarvo and their licenses."
!define MUI_LICENSEPAGE_TEXT_TOP "Tarvo is made with the components below, each under its own license."
!define MUI_LICENSEPAGE_TEXT_BOTTOM "The installer puts this text in $INSTDIR as THIRD_PARTY_NOTICES.md."
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!insertmacro MUI_PAGE_LICENSE "${STAGE}/THIRD_PARTY_NOTICES.md"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TITLE "Tarvo ${VERSION} is installed"
!define MUI_FINISHPAGE_TEXT "Let your host rescan its plug-ins: Tarvo appears as Tarvo in its CLAP or VST3 list. The manual is in $INSTDIR\docs.$\r$\n$\r$\nTo remove Tarvo, use Apps & features (Installed apps) in Windows' settings."
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

Section "CLAP plug-in" SEC_CLAP
  SetOutPath "${CLAP_DIR}"
  File "${STAGE}/Tarvo.clap"
SectionEnd

Section "VST3 plug-in" SEC_VST3
  SetOutPath "${VST3_MODULE_DIR}"
  File "${STAGE}/Tarvo.vst3/Contents/x86_64-win/Tarvo.vst3"
SectionEnd

Section "Manual, changelog and license (required)" SEC_DOCS
  SectionIn RO
  SetOutPath "$INSTDIR"
  !insertmacro TARVO_INSTALL_DOCUMENTS
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  ; One entry under one key, so installing again (an upgrade) replaces it.
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

  ; Everything of Tarvo's on the disk now, including a format an earlier install put there and
  ; this one left alone: the uninstaller removes that too.
  StrCpy $1 0
  ${GetSize} "$INSTDIR" "/S=0K" $0 $2 $3
  IntOp $1 $1 + $0
  ${If} ${FileExists} "${CLAP_DIR}\Tarvo.clap"
    ${GetSize} "${CLAP_DIR}" "/M=Tarvo.clap /S=0K /G=0" $0 $2 $3
    IntOp $1 $1 + $0
  ${EndIf}
  ${If} ${FileExists} "${VST3_BUNDLE}\*.*"
    ${GetSize} "${VST3_BUNDLE}" "/S=0K" $0 $2 $3
    IntOp $1 $1 + $0
  ${EndIf}
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $1
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SEC_CLAP} "Tarvo.clap in ${CLAP_DIR}, for CLAP hosts (Bitwig Studio, REAPER)."
  !insertmacro MUI_DESCRIPTION_TEXT ${SEC_VST3} "The Tarvo.vst3 bundle in $COMMONFILES64\VST3, for VST3 hosts (Ableton Live, Cubase, FL Studio, Studio One, REAPER, Bitwig Studio)."
  !insertmacro MUI_DESCRIPTION_TEXT ${SEC_DOCS} "The manual with its pictures, the changelog, the license, the third-party notices and the uninstaller, in $INSTDIR."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

; /COMPONENTS=<list>: the formats to install, comma-separated (clap, vst3; any case). Anything
; else in the list stops the installer with exit code 2 before it changes anything.
Function ApplyComponentsOption
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/COMPONENTS=" $R1
  ${If} ${Errors}
    Return
  ${EndIf}
  !insertmacro UnselectSection ${SEC_CLAP}
  !insertmacro UnselectSection ${SEC_VST3}
  StrCpy $R2 0
  StrCpy $R3 ""
  ${Do}
    StrCpy $R4 $R1 1 $R2
    ${If} $R4 == ","
    ${OrIf} $R4 == ""
      ; StrCmp, and so ==, ignores case.
      ${If} $R3 == "clap"
        !insertmacro SelectSection ${SEC_CLAP}
      ${ElseIf} $R3 == "vst3"
        !insertmacro SelectSection ${SEC_VST3}
      ${Else}
        MessageBox MB_ICONSTOP "Unknown component '$R3' in /COMPONENTS=$R1: use clap, vst3 or clap,vst3." /SD IDOK
        SetErrorLevel 2
        Quit
      ${EndIf}
      StrCpy $R3 ""
      ${IfThen} $R4 == "" ${|} ${ExitDo} ${|}
    ${Else}
      StrCpy $R3 "$R3$R4"
    ${EndIf}
    IntOp $R2 $R2 + 1
  ${Loop}
FunctionEnd

Function .onInit
  SetRegView 64
  ; Program Files and Common Files are the administrators'; without their rights every file
  ; would fail. 740 is Windows' own "the requested operation requires elevation".
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "admin"
    MessageBox MB_ICONSTOP "Installing Tarvo for every user needs administrator rights." /SD IDOK
    SetErrorLevel 740
    Quit
  ${EndIf}
  Call ApplyComponentsOption
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

; Exactly what an installer of this version writes, whichever components it was given, and no
; other file: the CLAP and VST3 folders are shared with every other vendor's plug-ins, so they
; stay, and only empty folders of Tarvo's own go.
Section "Uninstall"
  Delete "${CLAP_DIR}\Tarvo.clap"
  Delete "${VST3_MODULE_DIR}\Tarvo.vst3"
  RMDir "${VST3_MODULE_DIR}"
  RMDir "${VST3_BUNDLE}\Contents"
  RMDir "${VST3_BUNDLE}"
  !insertmacro TARVO_REMOVE_DOCUMENTS
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
