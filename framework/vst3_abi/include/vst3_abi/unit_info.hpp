/*
 * Declares the unit and program-list part of the edit controller ABI: the ids, the two records a
 * host fills through IUnitInfo, and IUnitInfo's method table. A host counts units and program
 * lists, then asks for each by index into a record it owns. Program names and attributes are then
 * looked up by list id and program index, not by list index.
 */
#pragma once

#include <vst3_abi/component.hpp>
#include <vst3_abi/funknown.hpp>
#include <vst3_abi/platform.hpp>
#include <vst3_abi/result.hpp>
#include <vst3_abi/stream.hpp>
#include <vst3_abi/types.hpp>
#include <vst3_abi/uid.hpp>

namespace vst3_abi {

// Units group an edit controller's parameters (ParameterInfo::unitId) into a tree under the root
// unit, which hosts show as folders; a unit may also carry a list of programs.
using ProgramListID = int32;

// Id 0 names the root unit, the top of the tree that parentUnitId links build.
inline constexpr UnitID kRootUnitId = 0;
inline constexpr UnitID kNoParentUnitId = -1;
inline constexpr ProgramListID kNoProgramListId = -1;

struct UnitInfo {
    UnitID id;
    UnitID parentUnitId;  // kNoParentUnitId for the root
    // A fixed 128-unit UTF-16 buffer inside the record, so no pointer or ownership crosses the
    // call.
    String128 name;
    ProgramListID programListId;  // kNoProgramListId: none
};

struct ProgramListInfo {
    ProgramListID id;
    String128 name;
    // Program indices for this list run from 0 to programCount - 1 in the calls that take a list
    // id.
    int32 programCount;
};

// Offered by an edit controller beside IEditController.
struct IUnitInfo {
    struct Vtbl {
        FUnknown::Vtbl unknown;
        int32(VST3_ABI_CALL* getUnitCount)(void* self);
        // unit_index runs from 0 to getUnitCount() - 1 and is a position, not the UnitID the
        // record returns in info->id.
        tresult(VST3_ABI_CALL* getUnitInfo)(void* self, int32 unit_index, UnitInfo* info);
        int32(VST3_ABI_CALL* getProgramListCount)(void* self);
        tresult(VST3_ABI_CALL* getProgramListInfo)(void* self, int32 list_index, ProgramListInfo* info);
        tresult(VST3_ABI_CALL* getProgramName)(void* self, ProgramListID list_id, int32 program_index, String128 name);
        tresult(VST3_ABI_CALL* getProgramInfo)(void* self, ProgramListID list_id, int32 program_index,
                                               CString attribute_id, String128 attribute_value);
        tresult(VST3_ABI_CALL* hasProgramPitchNames)(void* self, ProgramListID list_id, int32 program_index);
        tresult(VST3_ABI_CALL* getProgramPitchName)(void* self, ProgramListID list_id, int32 program_index,
                                                    int16 midi_pitch, String128 name);
        UnitID(VST3_ABI_CALL* getSelectedUnit)(void* self);
        tresult(VST3_ABI_CALL* selectUnit)(void* self, UnitID unit_id);
        tresult(VST3_ABI_CALL* getUnitByBus)(void* self, MediaType type, BusDirection direction, int32 bus_index,
                                             int32 channel, UnitID* unit_id);
        tresult(VST3_ABI_CALL* setUnitProgramData)(void* self, int32 list_or_unit_id, int32 program_index,
                                                   IBStream* data);
    };
    const Vtbl* vtbl;

    static constexpr Uid iid = make_uid(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);
};

}  // namespace vst3_abi
