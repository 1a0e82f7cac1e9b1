/*
 * Gives tests access to widgets that dialogs and frames keep private. A macro writes one static
 * function template for each widget name, and a struct gathers those belonging to the classes of
 * one header. The owner's type is deduced, so the same accessor serves a dialog or a frame, as
 * long as that class has the member and befriends the struct. Calls can be chained: one accessor
 * takes a dialog and returns its frame, the next takes that frame and returns a widget in it.
 */
#pragma once

// The tests' way to the dialogs' private widgets: each struct is the friend of the dialog and
// frames its header declares.

#include "linuxui/bridge_frames.h"
#include "linuxui/comtrade_dialog.h"
#include "linuxui/interface_frames.h"
#include "linuxui/interface_item_list.h"
#include "linuxui/ipsec_dialog.h"
#include "linuxui/l2tp_dialog.h"
#include "linuxui/linux_files_frame.h"
#include "linuxui/modem_settings.h"
#include "linuxui/nat_grid.h"
#include "linuxui/network_settings_dialog.h"
#include "linuxui/replace_interface.h"
#include "linuxui/serial_frames.h"
#include "linuxui/snmp_dialog.h"
#include "linuxui/static_routing.h"
#include "linuxui/time_settings.h"
#include "linuxui/time_zone_forms.h"
#include "linuxui/virtual_frames.h"
#include "linuxui/vpn_client.h"

// One accessor a widget: Struct::Member(Owner) returns Owner's widget.
#define QOR_TEST_WIDGET(Member)   \
  template <class T>              \
  static auto* Member(T& Owner) { \
    return Owner.Member;          \
  }

namespace qor {

// clang-format off
struct TBridgeFramesTestAccess {
  // Names stand in byte order, capitals before small letters, here and in the structs below: in a
  // later one CheckBox_UseGPRSModem comes before CheckBox_enableNAT.
  QOR_TEST_WIDGET(CheckBox_EnableBridge)
  QOR_TEST_WIDGET(CheckBox_STP)
  QOR_TEST_WIDGET(ComboBox_Priority)
  QOR_TEST_WIDGET(Edit_BridgeInterfaces)
  QOR_TEST_WIDGET(Edit_ForwardDelay)
  QOR_TEST_WIDGET(Edit_HelloTime)
  QOR_TEST_WIDGET(Frame_STP1)
  QOR_TEST_WIDGET(Panel_Interfaces)
  QOR_TEST_WIDGET(Panel_MaxMessageAge)
  QOR_TEST_WIDGET(Panel_Priority)
};
// clang-format on

// clang-format off
struct TComtradeDialogTestAccess {
  // The return type is auto*, so an entry works only for a member that is a pointer; a widget held
  // by value would not compile once its accessor is called.
  QOR_TEST_WIDGET(AdvStringGrid_Provider)
  QOR_TEST_WIDGET(AdvStringGrid_Server)
  QOR_TEST_WIDGET(Button_ID)
  QOR_TEST_WIDGET(CheckBox_DeleteOld)
  QOR_TEST_WIDGET(CheckBox_UseSD)
  QOR_TEST_WIDGET(Edit_IEDMaxSize)
  QOR_TEST_WIDGET(Frame_comtrade1)
  QOR_TEST_WIDGET(GroupBox_Ports)
  QOR_TEST_WIDGET(GroupBox_Server)
  QOR_TEST_WIDGET(GroupBox_Storage)
  QOR_TEST_WIDGET(Label_ID)
};
// clang-format on

// clang-format off
struct TInterfaceFramesTestAccess {
  // An owner need not have all the members listed. Each accessor is a template of its own and is
  // compiled for a class only when a test calls it with that class, so widgets of several frames
  // can share one struct.
  QOR_TEST_WIDGET(BitBtn_delete)
  QOR_TEST_WIDGET(Button_AddIP)
  QOR_TEST_WIDGET(Button_AddVLAN)
  QOR_TEST_WIDGET(CheckBox_enableDHCP)
  QOR_TEST_WIDGET(Edit_EndIP)
  QOR_TEST_WIDGET(Edit_GW)
  QOR_TEST_WIDGET(Edit_IP)
  QOR_TEST_WIDGET(Edit_IP_eth01)
  QOR_TEST_WIDGET(Edit_Mask)
  QOR_TEST_WIDGET(Edit_StartIP)
  QOR_TEST_WIDGET(Edit_VLAN_IP)
  QOR_TEST_WIDGET(Edit_VLAN_id)
  QOR_TEST_WIDGET(Edit_VLAN_mask)
  QOR_TEST_WIDGET(Frame_DHCPrange1)
  QOR_TEST_WIDGET(GroupBox_IP)
  QOR_TEST_WIDGET(Label_DisabledInfo)
};
// clang-format on

// clang-format off
struct TInterfaceItemListTestAccess {
  // BitBtn_delete is listed in the struct above as well. The repeat is needed because friendship
  // is given to one named struct and does not carry over to another.
  QOR_TEST_WIDGET(BitBtn_delete)
  QOR_TEST_WIDGET(Button_Add)
};
// clang-format on

// clang-format off
struct TIpsecDialogTestAccess {
  // Paired names differ only in their last digit. For an owner that has both members, a wrong
  // digit still compiles and returns the other widget.
  QOR_TEST_WIDGET(AdvStringGrid_SA)
  QOR_TEST_WIDGET(Button1)
  QOR_TEST_WIDGET(CheckBox_DPDEnable)
  QOR_TEST_WIDGET(ComboBox_Authentication1)
  QOR_TEST_WIDGET(ComboBox_Authentication2)
  QOR_TEST_WIDGET(ComboBox_DHGroup1)
  QOR_TEST_WIDGET(ComboBox_DHGroup2)
  QOR_TEST_WIDGET(ComboBox_Encryption1)
  QOR_TEST_WIDGET(ComboBox_Encryption2)
  QOR_TEST_WIDGET(ComboBox_Log)
  QOR_TEST_WIDGET(Edit_Keylife1)
  QOR_TEST_WIDGET(Edit_Keylife2)
  QOR_TEST_WIDGET(Edit_PreSharedKey)
  QOR_TEST_WIDGET(Edit_RemotePeer)
  QOR_TEST_WIDGET(Edit_dpd_delay)
  QOR_TEST_WIDGET(Edit_dpd_maxfail)
  QOR_TEST_WIDGET(Edit_dpd_retry)
  QOR_TEST_WIDGET(Frame_IPSecDPD)
  QOR_TEST_WIDGET(Frame_IPSec_List)
  QOR_TEST_WIDGET(PageControl)
};
// clang-format on

// clang-format off
struct TL2tpDialogTestAccess {
  // The owner is taken by non-const reference, so a test passes a named dialog or frame, not a
  // temporary. The result is the owner's own pointer: it is not for the caller to delete and is of
  // no use after the owner is gone.
  QOR_TEST_WIDGET(AdvStringGrid_Users)
  QOR_TEST_WIDGET(Button_Delete)
  QOR_TEST_WIDGET(CheckBox_EnableLNS)
  QOR_TEST_WIDGET(CheckBox_IPSec)
  QOR_TEST_WIDGET(ComboBox_authType)
  QOR_TEST_WIDGET(Edit_LocalHostUserName)
  QOR_TEST_WIDGET(Edit_LocalIP)
  QOR_TEST_WIDGET(Edit_LocalInterfaceIndex)
  QOR_TEST_WIDGET(Edit_PSK)
  QOR_TEST_WIDGET(Edit_Password)
  QOR_TEST_WIDGET(Edit_RemoteHostUserName)
  QOR_TEST_WIDGET(Edit_RemoteIP)
  QOR_TEST_WIDGET(Edit_Route)
  QOR_TEST_WIDGET(Edit_StartIP)
  QOR_TEST_WIDGET(Edit_StopIP)
  QOR_TEST_WIDGET(Edit_UDP_port)
  QOR_TEST_WIDGET(Frame_L2TP)
  QOR_TEST_WIDGET(Frame_LNS)
  QOR_TEST_WIDGET(GroupBox_Users)
  QOR_TEST_WIDGET(PageControl)
  QOR_TEST_WIDGET(Panel_PSK)
};
// clang-format on

// clang-format off
struct TLinuxFilesFrameTestAccess {
  // The accessors are static and keep no state, so tests call them through the struct's name and
  // never need an object of it.
  QOR_TEST_WIDGET(Button_OpenForm)
  QOR_TEST_WIDGET(Button_Show)
  QOR_TEST_WIDGET(Label_AM)
  QOR_TEST_WIDGET(Label_FilePath)
  QOR_TEST_WIDGET(Memo_conf)
  QOR_TEST_WIDGET(Memo_manpage)
  QOR_TEST_WIDGET(PageControl2)
  QOR_TEST_WIDGET(TabSheet_conf)
  QOR_TEST_WIDGET(TabSheet_manpage)
  QOR_TEST_WIDGET(TreeView_confList)
};
// clang-format on

// clang-format off
struct TModemSettingsTestAccess {
  QOR_TEST_WIDGET(CheckBox_GPRSModem_enable)
  QOR_TEST_WIDGET(CheckBox_QoS)
  QOR_TEST_WIDGET(ComboBox_Network)
  QOR_TEST_WIDGET(ComboBox_Operator)
  QOR_TEST_WIDGET(Edit_GPRSModem_UpAddr)
  QOR_TEST_WIDGET(Edit_SIM_APN)
  QOR_TEST_WIDGET(Edit_SIM_PIN)
  QOR_TEST_WIDGET(Frame_Modem_settings)
  QOR_TEST_WIDGET(Frame_SIM1)
  QOR_TEST_WIDGET(Frame_SIM2)
};
// clang-format on

// clang-format off
struct TNatGridTestAccess {
  // No semicolon follows the entry, as the macro expands to a whole function definition.
  QOR_TEST_WIDGET(AdvStringGrid_Routes)
};
// clang-format on

// clang-format off
struct TNetworkSettingsDialogTestAccess {
  // A mistyped name here does not stop this header from compiling. The member is looked up when
  // the owner's type is known, so the error appears at the first test that calls the accessor.
  QOR_TEST_WIDGET(CheckBox_BlockLeakToWAN)
  QOR_TEST_WIDGET(CheckBox_UseGPRSModem)
  QOR_TEST_WIDGET(CheckBox_enableNAT)
  QOR_TEST_WIDGET(CheckListBox_WANif)
  QOR_TEST_WIDGET(ComboBox_Interface1)
  QOR_TEST_WIDGET(ComboBox_Interface2)
  QOR_TEST_WIDGET(ComboBox_WANInterface)
  QOR_TEST_WIDGET(DomainEdit)
  QOR_TEST_WIDGET(Edit_GWIP)
  QOR_TEST_WIDGET(Edit_ManagementIP1)
  QOR_TEST_WIDGET(Edit_ManagementIP2)
  QOR_TEST_WIDGET(Edit_MaxLeaseCount0)
  QOR_TEST_WIDGET(Frame_routing1)
  QOR_TEST_WIDGET(GroupBox_NAT11)
  QOR_TEST_WIDGET(HostnameEdit)
  QOR_TEST_WIDGET(NameServersGrid)
  QOR_TEST_WIDGET(NetSettingsFrame1)
  QOR_TEST_WIDGET(PageControl1)
  QOR_TEST_WIDGET(Panel_Automatic)
  QOR_TEST_WIDGET(RadioButton_FW_Automatic)
  QOR_TEST_WIDGET(RadioButton_FW_Manual)
  QOR_TEST_WIDGET(RadioButton_FW_OFF)
  QOR_TEST_WIDGET(StaticHostsGrid)
  QOR_TEST_WIDGET(TabSheet_Global)
  QOR_TEST_WIDGET(UseISPNameserversCheckBox)
};
// clang-format on

// clang-format off
struct TReplaceInterfaceTestAccess {
  QOR_TEST_WIDGET(Button_Cancel)
  QOR_TEST_WIDGET(Button_OK)
  QOR_TEST_WIDGET(ComboBox_Interface)
  QOR_TEST_WIDGET(Label_C1)
  QOR_TEST_WIDGET(Label_Info)
  QOR_TEST_WIDGET(Label_portList)
};
// clang-format on

// clang-format off
struct TSerialFramesTestAccess {
  QOR_TEST_WIDGET(ComboBox_port)
  QOR_TEST_WIDGET(Edit_baud)
  QOR_TEST_WIDGET(Edit_mru)
  QOR_TEST_WIDGET(Edit_remoteIP)
  QOR_TEST_WIDGET(Frame_serialif1)
};
// clang-format on

// clang-format off
struct TSnmpDialogTestAccess {
  // ComboBox_Interface1 and Edit_ManagementIP1 also stand in TNetworkSettingsDialogTestAccess; the
  // struct named in the call decides whose private members may be read.
  QOR_TEST_WIDGET(AdvStringGrid_TrapSinks)
  QOR_TEST_WIDGET(CheckBoxEnable)
  QOR_TEST_WIDGET(ComboBox_Interface1)
  QOR_TEST_WIDGET(Edit_Community)
  QOR_TEST_WIDGET(Edit_ManagementIP1)
  QOR_TEST_WIDGET(Edit_SystemContact)
  QOR_TEST_WIDGET(Edit_SystemLocation)
  QOR_TEST_WIDGET(Frame_SNMP1)
  QOR_TEST_WIDGET(GroupBox_TrapSinks)
  QOR_TEST_WIDGET(PanelMain)
};
// clang-format on

// clang-format off
struct TStaticRoutingTestAccess {
  // Frame_StaticRouting1 takes the dialog; the grids and group boxes take the frame it returns, as
  // in AdvStringGrid_Gateways(*Frame_StaticRouting1(Dialog)).
  QOR_TEST_WIDGET(AdvStringGrid_Gateways)
  QOR_TEST_WIDGET(AdvStringGrid_StaticRoutes)
  QOR_TEST_WIDGET(Frame_StaticRouting1)
  QOR_TEST_WIDGET(GroupBox_Gateways)
  QOR_TEST_WIDGET(GroupBox_StaticRoutes)
};
// clang-format on

// clang-format off
struct TTimeSettingsTestAccess {
  // The entries belong to two owners. The GPS controls, the zone combo, its button and
  // Edit_InitTimeout are read from the form; the server grid, both NTP boxes, Edit_Stratum and
  // Edit_Timeout from the frame that Frame_NTP returns.
  QOR_TEST_WIDGET(AdvStringGrid_servers)
  QOR_TEST_WIDGET(Button_CustomTimezone)
  QOR_TEST_WIDGET(CheckBox_GPS_enabled)
  QOR_TEST_WIDGET(CheckBox_NTPClient_enable)
  QOR_TEST_WIDGET(CheckBox_NTPServer_enable)
  QOR_TEST_WIDGET(ComboBox_GPS_Port)
  QOR_TEST_WIDGET(ComboBox_TZList)
  QOR_TEST_WIDGET(Edit_InitTimeout)
  QOR_TEST_WIDGET(Edit_Stratum)
  QOR_TEST_WIDGET(Edit_Timeout)
  QOR_TEST_WIDGET(Frame_NTP)
  QOR_TEST_WIDGET(GroupBox_GPS)
  QOR_TEST_WIDGET(Label_GPS_Port)
};
// clang-format on

// clang-format off
struct TTimeZoneFormsTestAccess {
  // ComboBox_TZList exists in the time settings struct too. There the owner is the settings form,
  // here the zone list's frame, which tests get from the list's own Frame().
  QOR_TEST_WIDGET(AdvStringGrid_TZList)
  QOR_TEST_WIDGET(ComboBox_TZList)
  QOR_TEST_WIDGET(ComboBox_dst)
  QOR_TEST_WIDGET(ComboBox_name)
  QOR_TEST_WIDGET(ComboBox_std)
  QOR_TEST_WIDGET(DST_CheckBox)
  QOR_TEST_WIDGET(DST_Panel)
  QOR_TEST_WIDGET(Edit_end)
  QOR_TEST_WIDGET(Edit_name)
  QOR_TEST_WIDGET(Edit_offset1)
  QOR_TEST_WIDGET(Edit_offset2)
  QOR_TEST_WIDGET(Edit_start)
  QOR_TEST_WIDGET(Edit_str)
  QOR_TEST_WIDGET(Edit_time1)
  QOR_TEST_WIDGET(Edit_time2)
};
// clang-format on

// clang-format off
struct TVirtualFramesTestAccess {
  QOR_TEST_WIDGET(Edit_IP)
  QOR_TEST_WIDGET(Edit_id)
  QOR_TEST_WIDGET(Edit_mask)
  QOR_TEST_WIDGET(Frame_IDIPMask1)
  QOR_TEST_WIDGET(Label_mask2)
};
// clang-format on

// clang-format off
struct TVpnClientTestAccess {
  // The macro is undefined after this struct, so a further struct has to stand above that point,
  // and code that includes this header does not see the macro.
  QOR_TEST_WIDGET(Button_CACert)
  QOR_TEST_WIDGET(Button_Cert)
  QOR_TEST_WIDGET(Button_Delete)
  QOR_TEST_WIDGET(Button_Key)
  QOR_TEST_WIDGET(Button_TLSKey)
  QOR_TEST_WIDGET(CheckBox_LZOcompression)
  QOR_TEST_WIDGET(CheckBox_VPNServerRoutes)
  QOR_TEST_WIDGET(Edit_CA)
  QOR_TEST_WIDGET(Edit_Cert)
  QOR_TEST_WIDGET(Edit_Fragment)
  QOR_TEST_WIDGET(Edit_Key)
  QOR_TEST_WIDGET(Edit_ServerIP)
  QOR_TEST_WIDGET(Edit_ServerPort)
  QOR_TEST_WIDGET(Edit_TLSKey)
  QOR_TEST_WIDGET(Edit_localIP)
  QOR_TEST_WIDGET(Edit_ping)
  QOR_TEST_WIDGET(Edit_remoteIP)
  QOR_TEST_WIDGET(Frame_VPN)
  QOR_TEST_WIDGET(TabControl_VPN)
};
// clang-format on

}  // namespace qor

#undef QOR_TEST_WIDGET
