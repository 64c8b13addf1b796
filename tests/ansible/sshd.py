"""An sshd of the test's own, on 127.0.0.1 and a free high port, with its own host key
and configuration, taking one key the test makes, for the user running the test; and
the ssh client's configuration that reaches it and knows its key."""

import os
import pwd
import shutil
import socket
import subprocess
import time

SSHD = '/usr/sbin/sshd'  # sshd wants to be started by its absolute path
SFTP_SERVER = '/usr/lib/openssh/sftp-server'
# Where root's sshd drops its privileges. The system's service makes it at start; made
# here where it is missing, and left there as the service leaves it (another test's sshd
# may be using it).
PRIVSEP = '/run/sshd'


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def listening(port, process, seconds=20):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline and process.poll() is None:
        with socket.socket() as s:
            if s.connect_ex(('127.0.0.1', port)) == 0:
                return True
        time.sleep(0.05)
    return False


class Server:
    def __init__(self, process, port, folder):
        self.process = process
        self.port = port
        self.folder = folder

    def inventory_vars(self):
        # No terminal asked for: this sshd hands out none (PermitTTY no).
        return {'ansible_connection': 'ssh', 'ansible_host': '127.0.0.1', 'ansible_port': self.port,
                'ansible_user': pwd.getpwuid(os.getuid()).pw_name, 'ansible_ssh_use_tty': False}

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def keygen(path):
    subprocess.run(['ssh-keygen', '-q', '-t', 'ed25519', '-N', '', '-C', 'kobrax-test', '-f', path],
                   check=True, capture_output=True)
    with open(path + '.pub', encoding='ascii') as f:
        return f.read().strip()


def start(env, folder, terminals=False):
    """A running Server, with the client set up in ENV; or, when sshd cannot run, why.
    TERMINALS: it hands out terminals (a login with a screen, as root's sshd can)."""
    for program in (SSHD, SFTP_SERVER):
        if not os.access(program, os.X_OK):
            return '%s is not installed (tools/install-deps.sh test installs openssh-server)' % program
    if not shutil.which('ssh-keygen') or not shutil.which('ssh'):
        return 'ssh and ssh-keygen are not installed (openssh-client)'
    os.makedirs(folder)
    host_key = os.path.join(folder, 'host_key')
    host_public = keygen(host_key)
    client_key = os.path.join(folder, 'id')
    with open(os.path.join(folder, 'authorized_keys'), 'w', encoding='ascii') as f:
        f.write(keygen(client_key) + '\n')
    user = pwd.getpwuid(os.getuid()).pw_name

    if os.getuid() == 0:
        os.makedirs(PRIVSEP, mode=0o755, exist_ok=True)
    log = open(os.path.join(folder, 'sshd.log'), 'w', encoding='utf-8')
    try:
        for _ in range(5):  # another program may take the free port first
            port = free_port()
            config = os.path.join(folder, 'sshd_config')
            with open(config, 'w', encoding='ascii') as f:
                f.write('\n'.join([
                    'Port %d' % port, 'ListenAddress 127.0.0.1', 'HostKey ' + host_key,
                    'PidFile ' + os.path.join(folder, 'sshd.pid'),
                    'AuthorizedKeysFile ' + os.path.join(folder, 'authorized_keys'),
                    'AllowUsers ' + user, 'PubkeyAuthentication yes', 'PasswordAuthentication no',
                    'KbdInteractiveAuthentication no', 'PermitRootLogin prohibit-password',
                    # The test's files are not in the user's home; a plain user's sshd has
                    # no PAM to ask and cannot hand out terminals (the modules need none).
                    'StrictModes no', 'UsePAM no', 'PermitTTY %s' % ('yes' if terminals else 'no'), 'LogLevel VERBOSE',
                    'Subsystem sftp ' + SFTP_SERVER, '']))
            test = subprocess.run([SSHD, '-t', '-f', config], capture_output=True, text=True)
            if test.returncode != 0:
                return 'sshd refuses to run here: ' + test.stderr.strip()
            process = subprocess.Popen([SSHD, '-D', '-e', '-f', config], stdout=log, stderr=log,
                                       stdin=subprocess.DEVNULL)
            if listening(port, process):
                break
            if process.poll() is None:
                process.kill()
            process.wait()
        else:
            log.close()
            with open(log.name, encoding='utf-8', errors='replace') as f:
                return 'sshd did not start: ' + f.read()[-500:].strip()
    finally:
        log.close()

    known_hosts = os.path.join(folder, 'known_hosts')
    with open(known_hosts, 'w', encoding='ascii') as f:
        f.write('[127.0.0.1]:%d %s\n' % (port, host_public))
    client = os.path.join(folder, 'ssh_config')
    with open(client, 'w', encoding='ascii') as f:
        f.write('\n'.join([
            'Host *', '  IdentityFile ' + client_key, '  IdentitiesOnly yes',
            '  UserKnownHostsFile ' + known_hosts, '  GlobalKnownHostsFile /dev/null',
            '  StrictHostKeyChecking yes', '  BatchMode yes', '  ControlMaster no', '  ControlPath none', '']))
    env.ssh_args = '-F ' + client
    return Server(process, port, folder)
