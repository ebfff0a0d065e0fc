#pragma once
// The settings read from QUORVINA.INI at start, one field per key, named as
// the key. Fields hold the key's default where it is a constant; keys read
// only under a condition start 0 or empty, as they stay when not read.
// Defaults that depend on other keys are applied while reading.
//
// Integer keys are 16-bit (LogWindowBufferSize 32-bit), reals single
// precision. Nothing here is ever written back to the file.

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace zalto {

// The instrument interfaces, numbered as the key InterfaceType numbers them.
enum class Interface : int {
  Demo = 0,        // the simulated instrument
  Korvex = 1,      // the DCX motion-controller boards
  JeolSocket = 2,  // JEOL 8900 over a TCP socket
  Sesame = 3,      // SESAME over a serial line
  Tracor = 4,      // Tracor over a serial line
  SX100 = 5,       // SX100 over Ethernet
  SX50 = 6,        // SX50/SX51 through its board library
  JeolRlogin = 7,  // JEOL 8900 over a remote login
  Elionix = 8,     // Elionix, its stage optionally through a stage controller
};
inline constexpr int InterfaceCount = 9;

inline constexpr int MaxStageBitMaps = 12;
inline constexpr int MaxCounterTimerDevices = 5;
inline constexpr int NumberOfStandardPositionFiles = 99;

struct Settings {
  // [General]
  float KiloVolts = 15.0f;
  float Takeoff = 40.0f;
  float BeamCurrent = 30.0f;
  float BeamSize = 2.0f;
  float Magnification = 400.0f;
  int16_t OxideOrElemental = 2;
  int16_t PeakCenterMethod = 1;
  bool DebugMode = false;
  QString UserName = QStringLiteral("User Name");
  QString Title = QStringLiteral("File Title");
  QString Description = QStringLiteral("File Description");
  QString FileViewer = QStringLiteral("NOTEPAD.EXE");
  QString CustomLabel1 = QStringLiteral("Department");
  QString CustomLabel2 = QStringLiteral("Account #");
  QString CustomLabel3 = QStringLiteral("Group");
  QString CustomText1;
  QString CustomText2;
  QString CustomText3;
  QString SMTPServerAddress;
  QString SMTPAddressFrom;
  QString SMTPAddressTo;
  QString UseWavFileAfterAutomationString;
  // Changed at run time by the menu; not a key.
  bool ExtendedFormat = false;

  // [Software]
  QString LogWindowFontName = QStringLiteral("Courier New");
  int16_t LogWindowFontSize = 10;
  bool LogWindowFontBold = true;
  int16_t AcquirePositionFontSize = 12;
  int16_t AcquireCountFontSize = 12;
  float LogWindowInterval = 0.5f;
  float RealTimeInterval = 0.2f;
  float AutomateConfirmDelay = 10.0f;
  bool EnterPositionsRelative = false;
  bool UpdatePeakWaveScanPositions = false;
  // Held as the file's value plus one (the file's default is 4).
  int16_t MaxMenuFileArray = 5;
  // ExtendedFormat (the key) is the field above.
  int16_t MACTypeFlag = 1;
  int16_t PositionImportExportFileType = 1;
  int16_t DeadtimeCorrectionType = 1;
  int16_t AutoFocusStyle = 1;
  int16_t AutoFocusInterval = 5;
  float BiasChangeDelay = 2.0f;
  bool UseEmpiricalPHADefaults = false;
  float KilovoltChangeDelay = 5.0f;
  float BeamCurrentChangeDelay = 5.0f;
  float BeamSizeChangeDelay = 5.0f;
  // Linux counts as the NT family, so the larger default applies.
  int32_t LogWindowBufferSize = 512000;
  int16_t CommandPacingInterval = 0;
  bool PeakOnAssignedStandards = false;
  bool PrintAnalyzedAndSpecifiedOnSameLine = false;
  bool NoMotorPositionLimitsChecking = false;
  // Without a trailing separator; the start-up file step sets the default.
  QString UserDataDirectory;
  bool ExtendedMenu = false;
  bool AutoAnalyze = false;
  bool StatusAlwaysOnTop = false;
  bool FaradayAlwaysOnTop = false;
  float ColumnConditionChangeDelay = 10.0f;
  int16_t SurferOutputVersionNumber = 6;
  bool SelPrintStartDoc = true;
  bool UseMultiplePeakCalibrationOffset = false;

  // [Hardware]: instrument and motors
  int16_t InterfaceType = 0;
  // The interface InterfaceType selects; a value out of range selects the
  // simulated instrument.
  [[nodiscard]] Interface selectedInterface() const {
    return InterfaceType >= 0 && InterfaceType < InterfaceCount
               ? static_cast<Interface>(InterfaceType)
               : Interface::Demo;
  }
  [[nodiscard]] bool interfaceIs(Interface i) const { return InterfaceType == static_cast<int>(i); }
  int16_t NumberOfFixedSpecs = 0;
  int16_t NumberOfTunableSpecs = 0;
  int16_t NumberOfStageMotors = 0;
  bool JoyStickPresent = false;
  int16_t JoyStickType = 0;
  int16_t JoyStickXDeadBand = 2000;
  int16_t JoyStickYDeadBand = 2000;
  int16_t JoyStickZDeadBand = 2000;
  bool JoyStickXPolarity = false;
  bool JoyStickYPolarity = false;
  bool JoyStickZPolarity = false;
  int16_t JoyStickXBufferSize = 1000;
  int16_t JoyStickYBufferSize = 1000;
  int16_t JoyStickZBufferSize = 100;
  // 0 when the file gives 0 or less.
  int16_t RotationMotorIndexNumber = 4;
  int16_t RotationMotorDirectionType = 0;
  bool SpecBacklashFlag = false;
  bool StageBacklashFlag = false;
  int16_t SpecBacklashType = 1;
  int16_t StageBacklashType = 1;
  // Not keys: the stage backlash of a confirmation run by sample type
  // (standards, unknowns, wavescans at index type - 1), all three set from
  // StageBacklashFlag when the file is read. The move window's check box
  // changes StageBacklashFlag only.
  std::array<bool, 3> SampleTypeStageBacklash{};
  // Motor numbers of the stage axes: T+1 to T+4, whether or not they exist.
  int16_t XMotor = 1;
  int16_t YMotor = 2;
  int16_t ZMotor = 3;
  int16_t WMotor = 4;

  // [Hardware]: column, detector and connection options
  bool FilamentStandbyPresent = false;
  int16_t FilamentStandbyType = 0;
  bool EDSInterfacePresent = false;
  int16_t EDSInterfaceType = 0;
  bool EDSThinWindowPresent = false;
  QString EDS_IPAddress;     // only with EDSInterfaceType 2
  QString EDS_ServicePort;   // only with EDSInterfaceType 2
  QString WDS_IPAddress;     // only with InterfaceType 2
  QString WDS_ServicePort;   // only with InterfaceType 2
  QString Rlogin_IPAddress;  // only with InterfaceType 7
  QString Rlogin_Login;      // only with InterfaceType 7
  // Only with InterfaceType 7. Held in memory only: never logged, echoed,
  // traced or written anywhere.
  QString Rlogin_Password;
  bool OperatingVoltagePresent = false;
  int16_t OperatingVoltageType = 0;
  float OperatingVoltageTolerance = 0.002f;
  bool BeamCurrentPresent = false;
  int16_t BeamCurrentType = 0;
  float BeamCurrentTolerance = 0.02f;
  bool BeamSizePresent = false;
  int16_t BeamSizeType = 0;
  bool MagnificationPresent = false;
  int16_t MagnificationType = 0;
  bool AutoFocusPresent = false;
  int16_t AutoFocusType = 0;
  bool ROMPeakingPresent = false;
  int16_t ROMPeakingType = 0;
  int16_t CounterTimerType = 0;
  // Up to five device names, split from the key's comma list; names the
  // list does not give stay empty.
  QStringList CounterTimerDeviceName = {QStringLiteral("IOMapper0"), QString(), QString(),
                                        QString(), QString()};
  int16_t CounterTimerbeamChannel = 1;
  bool ReadOnlySpecPositions = false;
  bool ReadOnlyStagePositions = false;
  bool WriteOnlyPHAHardware = true;
  bool StageMotorsAlwaysOn = false;
  // Only with InterfaceType 1: run on the simulated DCX controller.
  bool SimulatedDCXController = false;

  // [Hardware]: SX50 options
  int16_t SX50InterfaceBoardType = 1;
  QString SX50SEMDeviceName = QStringLiteral("IOMapper5");
  QString SX50WDSDeviceName = QStringLiteral("IOMapper6");
  QString SX50PreAcquireString;
  QString SX50PostAcquireString;
  int16_t SX50nPacing = 2;
  bool SX50UseTripleRedundancyMotor = false;
  bool SX50UseTripleRedundancyCounter = false;
  bool SX50UseDriverLocking = false;

  // [Hardware]: remaining options
  bool ColumnConditionPresent = false;
  int16_t ColumnConditionType = 0;    // only with ColumnConditionPresent
  int16_t ColumnConditionMethod = 0;  // only with ColumnConditionPresent
  QString ColumnConditionString;      // "hv15" by default, only with ColumnConditionPresent
  bool ScanRotationPresent = false;
  float ScanRotation = 0.0f;
  bool DetectorSlitSizePresent = false;
  int16_t DetectorSlitSizeType = 0;
  bool DetectorSlitPositionPresent = false;
  int16_t DetectorSlitPositionType = 0;
  bool DetectorModePresent = false;
  int16_t DetectorModeType = 0;
  bool EdaxStagePresent = false;
  int16_t EdaxStageType = 0;
  bool TiltRotationPresent = false;
  int16_t TiltRotationType = 0;
  bool MoveAllStageMotorsHardwarePresent = false;
  QString Jeol8900PreAcquireString = QStringLiteral("eos_cmd pb off");
  QString Jeol8900PostAcquireString = QStringLiteral("eos_cmd pb on");

  // [Image]
  bool ImageInterfacePresent = false;
  int16_t ImageInterfaceType = 0;
  QString ImageInterfaceNameChan1 = QStringLiteral("Not Assigned");
  QString ImageInterfaceNameChan2 = QStringLiteral("Not Assigned");
  bool ImageInterfacePolarityChan1 = false;
  bool ImageInterfacePolarityChan2 = false;
  float ImageInterfaceImageIxIy = 1.0f;
  float ImageInterfaceCalKeV = 15.0f;
  float ImageInterfaceCalMag = 400.0f;
  float ImageInterfaceCalXMicrons = 300.0f;
  float ImageInterfaceCalYMicrons = 200.0f;
  // Trimmed and lower case: "unipolar5" or "bipolar5".
  QString ImageInterfaceADRange = QStringLiteral("bipolar5");
  int16_t ImageInterfaceBaseAddress = 576;
  int16_t ImageInterfaceProgrammableGain1 = 1;
  int16_t ImageInterfaceProgrammableGain2 = 1;
  bool ImageInterfaceControlLogic = false;
  bool ImageInterfaceBeamXPolarity = false;
  bool ImageInterfaceBeamYPolarity = false;
  bool ImageInterfaceStageXPolarity = false;
  bool ImageInterfaceStageYPolarity = false;

  // [Faraday]
  bool FaradayCupPresent = false;
  int16_t FaradayCupType = 0;
  float FaradayCountTime = 1.0f;  // 5.0 by default with InterfaceType 1
  float FaradayWaitInTime = 0.5f;
  float FaradayWaitOutTime = 0.5f;
  bool DefaultBlankBeamFlag = true;
  bool AbsorbedCurrentPresent = false;
  int16_t AbsorbedCurrentType = 0;
  float MinimumFaradayCounts = 0.1f;  // 1.0 by default with InterfaceType 1
  // 100.0 by default with InterfaceType 1 and CounterTimerType 0.
  float FaradayCountsToCurrentFactor = 1.0f;
  float FaradayBeamCurrentSafeThreshold = 500.0f;
  bool FaradayStagePresent = false;
  // X, Y, Z and W are checked against the stage limits once MOTORS.DAT is
  // read (InitFaradayPositions).
  float FaradayStagePositionsX = 0.0f;
  float FaradayStagePositionsY = 0.0f;
  float FaradayStagePositionsZ = 0.0f;
  float FaradayStagePositionsW = 0.0f;
  float FaradayStagePositionsT = 0.0f;
  float FaradayStagePositionsR = 0.0f;

  // [Counting]
  float OnPeakCountTime = 10.0f;
  float OffPeakCountTime = 5.0f;
  float PeakingCountTime = 8.0f;
  float WavescanCountTime = 6.0f;
  float QuickscanCountTime = 0.5f;

  // [PHA]: four groups; the device names, boards and channels only with
  // InterfaceType 1 (defaults "IOMapper1" to "IOMapper4", 0, 0).
  bool PHAHardwarePresent = false;
  int16_t PHAHardwareType = 0;
  QString PHAHardwareDeviceName;
  int16_t PHAHardwareNumberofBoards = 0;
  int16_t PHAHardwareNumberofChannels = 0;
  bool PHAGainBiasPresent = false;
  int16_t PHAGainBiasType = 0;
  QString PHAGainBiasDeviceName;
  int16_t PHAGainBiasNumberofBoards = 0;
  int16_t PHAGainBiasNumberofChannels = 0;
  bool PHAInteDiffPresent = false;
  int16_t PHAInteDiffType = 0;
  QString PHAInteDiffDeviceName;
  int16_t PHAInteDiffNumberofBoards = 0;
  int16_t PHAInteDiffNumberofChannels = 0;
  bool PHADeadtimePresent = false;
  int16_t PHADeadtimeType = 0;
  QString PHADeadtimeDeviceName;
  int16_t PHADeadtimeNumberofBoards = 0;
  int16_t PHADeadtimeNumberofChannels = 0;
  float PHACountTime = 0.5f;
  int16_t PHAIntervals = 20;

  // [Plot]
  float MinimumKLMDisplay = 0.5f;
  int16_t GraphType = 1;

  // [Standards]
  int16_t IncrementXForAdditionalPoints = 0;
  int16_t IncrementYForReStandardizations = 0;
  int16_t StandardPointsToAcquire = 5;
  int16_t StageBitMapCount = 0;
  // Picture i (1 to StageBitMapCount) at index i - 1; empty when the count is 0.
  QStringList StageBitMapFile;
  std::vector<float> StageBitMapXmin;
  std::vector<float> StageBitMapXmax;
  std::vector<float> StageBitMapYmin;
  std::vector<float> StageBitMapYmax;
  // STDPOSn at index n - 1.
  std::array<QString, NumberOfStandardPositionFiles> STDPOS{};

  // [Serial]
  int16_t Port = 1;
  int16_t HandShaking = 1;  // 0 none, 1 XON/XOFF, 2 RTS/CTS, 3 both
  int16_t Baud = 9600;
  QString Parity = QStringLiteral("N");
  int16_t DataBits = 8;
  int16_t StopBits = 1;
  // Seconds a serial driver waits for a reply; 0 waits until Cancel.
  int16_t ReplyTimeout = 0;
  // The device path of the serial port when set (adapters, pseudo-terminals);
  // otherwise Port n is /dev/ttyS(n-1).
  QString PortDevice;
};

Settings& settings();
void resetSettings();

}  // namespace zalto
