'''BlueZ with the profile API, for deskcar's Bluetooth tests.

A python-dbusmock template: Debian's bluez5 template, plus ProfileManager1 that remembers who
registered which profile, and Device1.ConnectProfile that answers the way bluetoothd does: it
calls the registered client's Profile1.NewConnection with one end of a connected stream socket
pair, then returns. The other end goes to the test's phone, which listens on a Unix socket
(PhoneSocket below) and receives it as an SCM_RIGHTS descriptor.

Mock methods added on the main object (org.bluez.Mock):
  AddSerialPhone(adapter, address, alias, phone_socket) -> device path
      a paired phone offering the Serial Port service, whose connections go to phone_socket
  SetConnectError(address, error_name, error_message)
      ConnectProfile on that phone fails so from now on ('' clears it), after the delay below
  SetConnectDelay(address, milliseconds)
      ConnectProfile on that phone takes this long before it connects or fails (a phone
      being paged: BlueZ's page timeout comes about 5 s after ConnectProfile)

Like bluetoothd, the mock keeps its own copy of each connection's socket once the profile has
taken it, until Device1.Disconnect or Device1.DisconnectProfile, which call the profile's
Profile1.RequestDisconnection and close that copy when it answers: the phone's end sees the
connection close only once deskcar has closed its copy as well.
  SetPowered(adapter, powered)
'''

import socket

import dbus
import dbus.service
from gi.repository import GLib

from dbusmock import mockobject
from dbusmock.templates import bluez5
from dbusmock.templates.bluez5 import *  # noqa: F401,F403 (the template's methods)

SERIAL_PORT = '00001101-0000-1000-8000-00805f9b34fb'
PROFILE_MANAGER = 'org.bluez.ProfileManager1'


def device_path(adapter, address):
    return '/org/bluez/' + adapter + '/dev_' + address.replace(':', '_').upper()


@dbus.service.method(PROFILE_MANAGER, in_signature='osa{sv}', out_signature='',
                     sender_keyword='sender')
def RegisterProfile(self, path, uuid, options, sender=None):
    owner = self.profiles.get(str(uuid).lower())
    if owner is not None and owner != (str(sender), str(path)):
        # As bluetoothd: one program serves a profile's UUID at a time.
        self.log(f'RegisterProfile {path} {uuid} from {sender}: already registered')
        raise dbus.exceptions.DBusException('UUID already registered',
                                            name='org.bluez.Error.NotPermitted')
    self.profiles[str(uuid).lower()] = (str(sender), str(path))
    self.log(f'RegisterProfile {path} {uuid} {dict(options)} from {sender}')


@dbus.service.method(PROFILE_MANAGER, in_signature='o', out_signature='',
                     sender_keyword='sender')
def UnregisterProfile(self, path, sender=None):
    for uuid, owner in list(self.profiles.items()):
        if owner == (str(sender), str(path)):
            del self.profiles[uuid]
    self.log(f'UnregisterProfile {path} from {sender}')


@dbus.service.method('org.bluez.Device1', in_signature='s', out_signature='',
                     async_callbacks=('reply', 'error'))
def ConnectProfile(self, uuid, reply, error):
    self.log(f'ConnectProfile {uuid}')
    if self.connect_delay_ms > 0:
        GLib.timeout_add(self.connect_delay_ms, lambda: _connect(self, uuid, reply, error))
        return
    _connect(self, uuid, reply, error)


def _connect(self, uuid, reply, error):
    manager = mockobject.objects['/org/bluez']
    # As bluetoothd, which pages the phone before it knows that the page fails.
    if self.connect_error[0]:
        error(dbus.exceptions.DBusException(self.connect_error[1], name=self.connect_error[0]))
        return False
    if not self.props['org.bluez.Device1']['Paired']:
        error(dbus.exceptions.DBusException('Device not paired', name='org.bluez.Error.Failed'))
        return False
    owner = manager.profiles.get(str(uuid).lower())
    if owner is None:
        error(dbus.exceptions.DBusException('No profile registered',
                                            name='org.bluez.Error.NotAvailable'))
        return False
    ours, phones = socket.socketpair(socket.AF_UNIX, socket.SOCK_STREAM)
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as to_phone:
        to_phone.connect(self.phone_socket)
        socket.send_fds(to_phone, [b'p'], [phones.fileno()])
    phones.close()
    client = self.connection.get_object(owner[0], owner[1], introspect=False)

    def handed_over():
        # bluetoothd keeps its own copy of the connection until the profile has been asked
        # to let go (RequestDisconnection) or the link drops: the link stays up while either
        # side holds it.
        _drop_held(self)
        self.held = (ours, client, str(uuid).lower())
        self.log(f'NewConnection {uuid} answered')
        reply()

    def refused(e):
        ours.close()
        error(e)

    client.NewConnection(dbus.ObjectPath(self.__dbus_object_path__),
                         dbus.types.UnixFd(ours.fileno()), dbus.Dictionary({}, signature='sv'),
                         dbus_interface='org.bluez.Profile1',
                         reply_handler=handed_over, error_handler=refused)
    return False


def _drop_held(device):
    held = getattr(device, 'held', None)
    device.held = None
    if held is not None:
        held[0].close()


def _request_disconnection(device, uuids, reply, error):
    # As bluetoothd when this computer ends a connection: the profile is asked to let go, and
    # bluetoothd closes its own copy once the profile has answered.
    held = getattr(device, 'held', None)
    if held is None or (uuids is not None and held[2] not in uuids):
        error(dbus.exceptions.DBusException('Not Connected', name='org.bluez.Error.NotConnected'))
        return
    _ours, client, _uuid = held

    def answered():
        device.log('RequestDisconnection answered')
        _drop_held(device)
        reply()

    def failed(e):
        device.log(f'RequestDisconnection failed: {e.get_dbus_name()}')
        _drop_held(device)
        reply()

    client.RequestDisconnection(dbus.ObjectPath(device.__dbus_object_path__),
                                dbus_interface='org.bluez.Profile1',
                                reply_handler=answered, error_handler=failed)


@dbus.service.method('org.bluez.Device1', in_signature='', out_signature='',
                     async_callbacks=('reply', 'error'))
def Disconnect(self, reply, error):
    self.log('Disconnect')
    _request_disconnection(self, None, reply, error)


@dbus.service.method('org.bluez.Device1', in_signature='s', out_signature='',
                     async_callbacks=('reply', 'error'))
def DisconnectProfile(self, uuid, reply, error):
    self.log(f'DisconnectProfile {uuid}')
    _request_disconnection(self, [str(uuid).lower()], reply, error)


def _device_methods(device):
    # The template gives each device a ConnectProfile that does nothing: this one connects.
    methods = device.methods.setdefault('org.bluez.Device1', {})
    methods['ConnectProfile'] = ('s', '', '', ConnectProfile)
    # The template's Disconnect only changes properties: these ask the profile to let go.
    methods['Disconnect'] = ('', '', '', Disconnect)
    methods['DisconnectProfile'] = ('s', '', '', DisconnectProfile)


@dbus.service.method(bluez5.BLUEZ_MOCK_IFACE, in_signature='ssss', out_signature='s')
def AddSerialPhone(self, adapter, address, alias, phone_socket):
    path = self.AddDevice(adapter, address, alias)
    self.PairDevice(adapter, address, 0x5a020c)
    device = mockobject.objects[path]
    uuids = dbus.Array([SERIAL_PORT, '0000111f-0000-1000-8000-00805f9b34fb'], signature='s',
                       variant_level=1)
    device.UpdateProperties('org.bluez.Device1', {'UUIDs': uuids})
    device.phone_socket = str(phone_socket)
    device.connect_error = ('', '')
    device.connect_delay_ms = 0
    device.held = None
    _device_methods(device)
    return path


@dbus.service.method(bluez5.BLUEZ_MOCK_IFACE, in_signature='sss', out_signature='')
def SetConnectError(self, address, error_name, error_message):
    for path, obj in mockobject.objects.items():
        if path.endswith('/dev_' + address.replace(':', '_').upper()):
            obj.connect_error = (str(error_name), str(error_message))


@dbus.service.method(bluez5.BLUEZ_MOCK_IFACE, in_signature='su', out_signature='')
def SetConnectDelay(self, address, milliseconds):
    for path, obj in mockobject.objects.items():
        if path.endswith('/dev_' + address.replace(':', '_').upper()):
            obj.connect_delay_ms = int(milliseconds)


@dbus.service.method(bluez5.BLUEZ_MOCK_IFACE, in_signature='sb', out_signature='')
def SetPowered(self, adapter, powered):
    mockobject.objects['/org/bluez/' + adapter].UpdateProperties(
        'org.bluez.Adapter1', {'Powered': dbus.Boolean(powered, variant_level=1)})


def load(mock, parameters):
    bluez5.load(mock, parameters)
    manager = mockobject.objects['/org/bluez']
    manager.profiles = {}
    manager.methods[PROFILE_MANAGER]['RegisterProfile'] = (
        'osa{sv}', '', '', RegisterProfile)
    manager.methods[PROFILE_MANAGER]['UnregisterProfile'] = ('o', '', '', UnregisterProfile)
