// Build constants: the program's name, version, release stage and credit.
#pragma once

constexpr char ProgramName[] = "Orvenix";
constexpr char ProgramVersion[] = "1.22a";
constexpr char ReleaseStage[] = "Gamma";
constexpr char AuthorCredit[] = "by the Orvenix developers";
