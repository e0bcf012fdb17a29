#pragma once

#include <QLatin1String>

// The names of all stored settings values, in one place. The key paths are in RegistryKeys.h.
namespace SettingsKeys {

// Values under RegBaseKey.
inline constexpr QLatin1String Language{"Language"};                   // string
inline constexpr QLatin1String ConverterPriority{"ConverterPriority"}; // integer, -2..2
inline constexpr QLatin1String ConverterThreads{"ConverterThreads"};   // integer, 1..5
inline constexpr QLatin1String FirstTime{"FirstTime"};                 // boolean
inline constexpr QLatin1String SelectedFormat{"SelectedFormat"};       // string
inline constexpr QLatin1String OutputFolder{"OutputFolder"};           // string
inline constexpr QLatin1String FormWidth{"FormWidth"};                 // integer
inline constexpr QLatin1String FormHeight{"FormHeight"};               // integer
inline constexpr QLatin1String FormLeft{"FormLeft"};                   // integer
inline constexpr QLatin1String FormTop{"FormTop"};                     // integer
inline constexpr QLatin1String FormState{"FormState"};                 // integer, 1 = maximised
inline constexpr QLatin1String RememberJobList{"RememberJobList"};     // boolean
inline constexpr QLatin1String CopyStreams{"CopyStreams"};             // boolean
inline constexpr QLatin1String TargetSize{"TargetSize"};               // string, a byte size

// Whether the files of an added folder convert into the same folders below the output folder.
inline constexpr QLatin1String KeepFolderStructure{"KeepFolderStructure"}; // boolean

// Values under a format key.
inline constexpr QLatin1String Selected{"Selected"};               // boolean
inline constexpr QLatin1String SelectedProfile{"SelectedProfile"}; // string

// Under a category key each option's value is named after the option.

// Under RegFilesGridKey, one key per job list column, named after the column, holding these.
inline constexpr QLatin1String ColumnPosition{"Position"}; // integer, place from the left
inline constexpr QLatin1String ColumnWidth{"Width"};       // integer, pixels
inline constexpr QLatin1String ColumnVisible{"Visible"};   // boolean

} // namespace SettingsKeys
