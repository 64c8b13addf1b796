"""The modules' cases one by one, in a table: each case a task of one playbook, on an
image (and upload file) of its own, run once; then each task's result and the case's
files checked against what the table says."""

import fcntl
import json
import os
import subprocess

from hermetic import Checks, folder_state

HERE = os.path.dirname(os.path.abspath(__file__))
CALLBACKS = os.path.join(HERE, 'callback')
MASK = '********'
NO_LOG = 'VALUE_SPECIFIED_IN_NO_LOG_PARAMETER'  # Ansible's word for a no_log option
KEY_NAMES = ('key1', 'key2', 'key3', 'key4', 'key5')


def masked(config):
    """The configuration as the module returns it: the key digits masked."""
    return dict((name, MASK if name in KEY_NAMES else value) for name, value in config.items())

# Two layers for apply_files: the second's alias wins, the settings' port1.baud last.
LAYERS = {'comune.conf': 'alias = UNO\nport1.baud = 4800\nport1.frack = 500\n', 'nodo 1.conf': 'alias = DUE\n'}

# name, module, its options (the case's image is added as "image" unless given), the
# task's keywords, what the case's folder holds before (the sample image unless said),
# what is expected.
CASES = [
    ('reads only', 'confnodo', {}, {}, 'image',
     {'changed': False, 'config_is_image': True, 'untouched': True}),
    ('a number through a template', 'confnodo', {'settings': {'port1.baud': '{{ baud }}'}}, {}, 'image',
     {'changed': True, 'image': {'port1.baud': 4800}, 'config_is_image': True, 'changes': {
         'port1.baud': {'old': 1200, 'new': 4800}}}),
    ('a flag as a YAML boolean', 'confnodo', {'settings': {'port3.kiss': True, 'transparent1': 'IR3AB'}}, {},
     'image', {'changed': True, 'image': {'port3.kiss': True, 'transparent1': 'IR3AB'}}),
    ('a name that does not exist', 'confnodo', {'settings': {'port1.bauds': 4800}}, {}, 'image',
     {'failed': True, 'rc': 2, 'message': 'forse port1.baud?', 'untouched': True}),
    ('a flag as the text SI', 'confnodo', {'settings': {'port3.kiss': 'SI'}}, {}, 'image',
     {'failed': True, 'rc': 1, 'message': 'port3.kiss = SI', 'untouched': True}),
    ('an empty text, the image\'s own', 'confnodo', {'settings': {'transparent1': ''}}, {}, 'image',
     {'changed': False, 'untouched': True}),
    ('nothing after the colon (null)', 'confnodo', {'settings': {'transparent1': None}}, {}, 'image',
     {'failed': True, 'rc': 1, 'message': 'transparent1', 'untouched': True}),
    ('a check of the port grid', 'confnodo', {'settings': {'port1.kiss': True, 'port2.kiss': True}}, {}, 'image',
     {'failed': True, 'rc': 1, 'message': 'KISS', 'untouched': True}),
    ('no image', 'confnodo', {'settings': {'alias': 'NODO'}}, {}, 'nothing',
     {'failed': True, 'rc': 66, 'message': 'Non trovato file', 'untouched': True}),
    ('a program that is not there', 'confnodo', {'executable': '/nonexistent/confnodo'}, {}, 'image',
     {'failed': True, 'message': '/nonexistent/confnodo', 'untouched': True}),
    # No executable given, and none on the PATH (the case's own folder alone).
    ('no confnodo on the PATH', 'confnodo', {'executable': None, 'settings': {'alias': 'NODO'}},
     {'environment': {'PATH': 'CASE'}}, 'image',
     {'failed': True, 'message': 'confnodo', 'untouched': True}),
    ('an editor open on the image, check mode', 'confnodo', {'settings': {'alias': 'NODO'}},
     {'check_mode': True}, 'locked image',
     {'failed': True, 'rc': 75, 'message': 'in modifica', 'untouched': True}),
    ('no backup asked for', 'confnodo', {'settings': {'alias': 'NODO'}}, {}, 'image',
     {'changed': True, 'files': ['VRKNODE1.IMG']}),
    ('backup: true', 'confnodo', {'settings': {'alias': 'NODO'}, 'backup': True}, {}, 'image',
     {'changed': True, 'files': ['VRKNODE1.IMG', 'VRKNODE1.IMG~'], 'backup_is_sample': 'VRKNODE1.IMG~'}),
    ('backup: numbered', 'confnodo', {'settings': {'alias': 'NODO'}, 'backup': 'numbered'}, {}, 'image',
     {'changed': True, 'files': ['VRKNODE1.IMG', 'VRKNODE1.IMG.~1~'], 'backup_is_sample': 'VRKNODE1.IMG.~1~'}),
    ('backup: numbered, one there', 'confnodo', {'settings': {'alias': 'NODO'}, 'backup': 'numbered'}, {},
     'image and a numbered backup',
     {'changed': True, 'files': ['VRKNODE1.IMG', 'VRKNODE1.IMG.~1~', 'VRKNODE1.IMG.~2~'],
      'backup_is_sample': 'VRKNODE1.IMG.~2~'}),
    ('backup: none', 'confnodo', {'settings': {'alias': 'NODO'}, 'backup': 'none'}, {}, 'image',
     {'changed': True, 'files': ['VRKNODE1.IMG']}),
    # confnodo ends before it reads the settings: its message all the same, no broken pipe
    # (settings longer than a pipe holds, so that the write is sure to meet the end).
    ('backup: a word no control has', 'confnodo', {'settings': {'alias': 'N' * 70000}, 'backup': 'sometimes'}, {},
     'image', {'failed': True, 'rc': 2, 'message': 'sometimes', 'untouched': True}),
    # The lines the store would write, as confnodo writes them (upper-cased, cut at the blank).
    ('check mode and diff', 'confnodo', {'settings': {'call': 'iw2 x', 'port1.txdelay': 30}},
     {'check_mode': True, 'diff': True}, 'image',
     {'changed': True, 'untouched': True, 'diff': ('call = IK0KBX\nport1.txdelay = 25\n',
                                                   'call = IW2\nport1.txdelay = 30\n'),
      'config': {'call': 'IW2', 'port1.txdelay': 30}}),
    ('diff of a store', 'confnodo', {'settings': {'call': 'iw2 x'}}, {'diff': True}, 'image',
     {'changed': True, 'diff': ('call = IK0KBX\n', 'call = IW2\n'), 'image': {'call': 'IW2'}}),
    # The key digits: masked in what comes back (config, changes, diff, the options
    # echoed, confnodo's refusal) unless show_key; the key option is Ansible's no_log.
    ('a key digit in settings, masked', 'confnodo', {'settings': {'key2': 7}}, {'diff': True}, 'image',
     {'changed': True, 'image': {'key2': 7}, 'config': {'key2': MASK, 'key1': MASK},
      'changes': {'key2': {'old': MASK, 'new': MASK}}, 'diff': ('key2 = ' + MASK + '\n', 'key2 = ' + MASK + '\n'),
      'echoed': {'settings': {'key2': MASK}}}),
    ('the key option, check mode and diff', 'confnodo', {'key': '97531'}, {'check_mode': True, 'diff': True},
     'image', {'changed': True, 'untouched': True, 'config': {'key1': MASK, 'key5': MASK},
               'diff': (''.join('key%d = %s\n' % (n, MASK) for n in (1, 2, 3, 4, 5)),) * 2,
               'echoed': {'key': NO_LOG}, 'lacks': ['97531']}),
    ('the key option stored', 'confnodo', {'key': '97531'}, {}, 'image',
     {'changed': True, 'image': {'key1': 9, 'key2': 7, 'key3': 5, 'key4': 3, 'key5': 1}, 'lacks': ['97531']}),
    ('show_key', 'confnodo', {'settings': {'key2': 7}, 'show_key': True}, {'diff': True}, 'image',
     {'changed': True, 'config': {'key1': 3, 'key2': 7}, 'changes': {'key2': {'old': 1, 'new': 7}},
      'diff': ('key2 = 1\n', 'key2 = 7\n')}),
    ('a key digit refused, its value masked', 'confnodo', {'settings': {'key1': 86}}, {}, 'image',
     {'failed': True, 'rc': 1, 'message': 'key1 = ' + MASK + ':', 'untouched': True, 'lacks': ['86'],
      'echoed': {'settings': {'key1': MASK}}}),
    ('the key option, not five digits', 'confnodo', {'key': '9753'}, {}, 'image',
     {'failed': True, 'message': 'servono 5 cifre', 'untouched': True, 'lacks': ['9753']}),
    ('the key option beside a key digit in settings', 'confnodo', {'key': '97531', 'settings': {'key3': 8}}, {},
     'image', {'failed': True, 'message': 'settings.key3', 'untouched': True, 'lacks': ['97531'],
               'echoed': {'settings': {'key3': MASK}}}),
    ('backup_suffix', 'confnodo', {'settings': {'alias': 'NODO'}, 'backup': 'simple', 'backup_suffix': '.prima'},
     {}, 'image', {'changed': True, 'files': ['VRKNODE1.IMG', 'VRKNODE1.IMG.prima'],
                   'backup_is_sample': 'VRKNODE1.IMG.prima'}),
    ('apply_files in order, the settings over them', 'confnodo',
     {'apply_files': ['comune.conf', 'nodo 1.conf'], 'settings': {'port1.baud': 2400}}, {}, 'image and layers',
     {'changed': True, 'image': {'alias': 'DUE', 'port1.baud': 2400, 'port1.frack': 500}}),
    ('apply_files alone, check mode and diff', 'confnodo', {'apply_files': ['nodo 1.conf']},
     {'check_mode': True, 'diff': True}, 'image and layers',
     {'changed': True, 'untouched': True, 'diff': ('alias = KOBRAX\n', 'alias = DUE\n'), 'config': {'alias': 'DUE'}}),
    ('a text beyond ASCII', 'confnodo', {'settings': {'alias': 'ÉCOLE'}}, {'diff': True}, 'image',
     {'changed': True, 'image': {'alias': 'ÉCOLE'}, 'diff': ('alias = KOBRAX\n', 'alias = ÉCOLE\n')}),
    ('a relative image path beginning with a dash, with blanks', 'confnodo', {'settings': {'alias': 'NODO'}},
     {'diff': True}, 'image by a relative path from a dash',
     {'changed': True, 'image': {'alias': 'NODO'}, 'diff': ('alias = KOBRAX\n', 'alias = NODO\n')}),

    ('a relative image path beginning with a dash', 'prepcar', {}, {}, 'image by a relative path from a dash',
     {'changed': True, 'files': ['VRKNODE1.IMG', 'VRKNODE1.UPL'], 'returned': ('groups', 'sum')}),
    ('no upload file yet, check mode', 'prepcar', {}, {'check_mode': True}, 'image',
     {'changed': True, 'untouched': True}),
    ('no upload file yet', 'prepcar', {}, {}, 'image',
     {'changed': True, 'files': ['VRKNODE1.IMG', 'VRKNODE1.UPL'], 'returned': ('groups', 'sum')}),
    ('an upload file newer than the image', 'prepcar', {}, {}, 'image and upload',
     {'changed': False, 'untouched': True}),
    ('force', 'prepcar', {'force': True}, {}, 'image and upload', {'changed': True}),
    ('an older image moved back into place', 'prepcar', {}, {}, 'upload and an older image moved back',
     {'changed': True}),
    ('an image whose name does not end in .IMG', 'prepcar', {'image': 'nodo.img'}, {}, 'image',
     {'failed': True, 'message': '.IMG', 'untouched': True}),
    ('no image, check mode', 'prepcar', {}, {'check_mode': True}, 'nothing',
     {'failed': True, 'rc': 21, 'message': 'non è stato trovato', 'untouched': True}),
]


class Case:
    def __init__(self, work, number, row, bin_dir):
        self.name, self.module, self.options, self.keywords, self.before, self.expected = row
        self.bin_dir = bin_dir
        # The playbook is in WORK/cases, where the local connection runs the modules: a
        # relative path leads from there.
        self.relative = self.before == 'image by a relative path from a dash'
        self.dir = os.path.join(work, 'cases', ('-%02d nodo' if self.relative else '%02d') % number)
        os.makedirs(self.dir)
        self.image = os.path.join(self.dir, 'VRKNODE1.IMG')
        self.lock = None
        if self.before != 'nothing':
            self.program('kobrax-mkimage', self.image)
            with open(self.image, 'rb') as f:
                self.sample = f.read()
        if 'upload' in self.before:
            self.program('prepcar', self.image[:-len('.IMG')])
        if self.before == 'upload and an older image moved back':
            older = os.path.join(self.dir, 'OLD.IMG')
            self.program('kobrax-mkimage', older)
            os.utime(older, (1e9, 1e9))  # 2001: far older than the upload file
            os.rename(older, self.image)
        if self.before == 'image and a numbered backup':
            with open(self.image + '.~1~', 'wb') as f:
                f.write(b'an older state')
        if self.before == 'image and layers':
            for name, text in LAYERS.items():
                with open(os.path.join(self.dir, name), 'w', encoding='utf-8') as f:
                    f.write(text)
        if self.before == 'locked image':  # as an editor holds it
            self.lock = open(self.image, 'rb')
            fcntl.flock(self.lock, fcntl.LOCK_EX)

    def program(self, name, *args):
        return subprocess.run([os.path.join(self.bin_dir, name)] + list(args), check=True,
                              capture_output=True, text=True, encoding='utf-8').stdout

    def configuration(self):
        return json.loads(self.program('confnodo', '--show', '--json', '--image', self.image))

    def files(self):
        return folder_state(self.dir)

    def task(self):
        options = dict(self.options)
        options['image'] = os.path.join(self.dir, options.get('image', 'VRKNODE1.IMG'))
        if self.relative:
            options['image'] = os.path.join(os.path.basename(self.dir), 'VRKNODE1.IMG')
        if 'apply_files' in options:
            options['apply_files'] = [os.path.join(self.dir, name) for name in options['apply_files']]
        if self.module == 'confnodo' and 'executable' not in options:
            options['executable'] = os.path.join(self.bin_dir, 'confnodo')
        task = {'name': self.name, 'kobrax.node.' + self.module: options, 'ignore_errors': True}
        task.update(self.keywords)
        if 'environment' in task:
            task['environment'] = dict((name, self.dir if value == 'CASE' else value)
                                       for name, value in task['environment'].items())
        return task

    def check(self, checks, result, before):
        what = '%s (%s)' % (self.name, self.module)
        if self.lock:
            self.lock.close()
        if result is None:
            checks.fail(what + ': no result')
            return
        expected = self.expected
        failed = expected.get('failed', False)
        checks.equal(what + ': failed', failed, bool(result.get('failed')), result.get('msg', ''))
        if not failed:
            checks.equal(what + ': changed', expected['changed'], result.get('changed'))
        for key in ('rc',):
            if key in expected:
                checks.equal(what + ': ' + key, expected[key], result.get(key))
        if 'message' in expected:
            checks.contains(what + ': the message', expected['message'], str(result.get('msg', '')))
        if expected.get('untouched'):
            checks.true(what + ': its files were written', self.files() == before)
        if 'files' in expected:
            checks.equal(what + ': its files', expected['files'], sorted(self.files()))
        if expected.get('config_is_image'):
            checks.equal(what + ': the configuration returned', masked(self.configuration()), result.get('config'))
        for name, value in expected.get('image', {}).items():
            checks.equal('%s: the image\'s %s' % (what, name), value, self.configuration().get(name))
        for name, value in expected.get('config', {}).items():
            checks.equal('%s: %s returned' % (what, name), value, result.get('config', {}).get(name))
        if 'changes' in expected:
            checks.equal(what + ': the changes', expected['changes'], result.get('changes'))
        if 'diff' in expected:
            diff = result.get('diff', {})
            checks.equal(what + ': diff, before', expected['diff'][0], diff.get('before'))
            checks.equal(what + ': diff, after', expected['diff'][1], diff.get('after'))
        if 'backup_is_sample' in expected:
            with open(os.path.join(self.dir, expected['backup_is_sample']), 'rb') as f:
                checks.true(what + ': the backup is not the image as it was', f.read() == self.sample)
        for name, value in expected.get('echoed', {}).items():
            echoed = result.get('invocation', {}).get('module_args', {}).get(name)
            if isinstance(value, dict):
                echoed = dict((n, (echoed or {}).get(n)) for n in value)
            checks.equal('%s: the option %s echoed back' % (what, name), value, echoed)
        for text in expected.get('lacks', ()):
            checks.lacks(what + ': the result', text, json.dumps(result, ensure_ascii=False))
        for key in expected.get('returned', ()):
            checks.true('%s: %s returned as a number' % (what, key), isinstance(result.get(key), int),
                        repr(result.get(key)))


def run_cases(env, bin_dir):
    checks = Checks('modules')
    cases = [Case(env.work, number, row, bin_dir) for number, row in enumerate(CASES, 1)]
    before = [case.files() for case in cases]
    playbook = os.path.join(env.work, 'cases', 'cases.yml')
    with open(playbook, 'w', encoding='utf-8') as f:
        json.dump([{'name': 'The modules\' cases', 'hosts': 'localhost', 'gather_facts': False,
                    'vars': {'baud': 4800, 'ansible_python_interpreter': '{{ ansible_playbook_python }}'},
                    'tasks': [case.task() for case in cases]}], f, indent=1)
    result = env.run(['ansible-playbook', '-i', 'localhost,', '-c', 'local', playbook],
                     extra={'ANSIBLE_STDOUT_CALLBACK': 'record', 'ANSIBLE_CALLBACK_PLUGINS': CALLBACKS})
    with open(os.path.join(env.work, 'cases.log'), 'w', encoding='utf-8') as log:
        log.write('status %d\n%s\n%s' % (result.returncode, result.stdout, result.stderr))
    try:
        report = json.loads(result.stdout)
    except ValueError:
        checks.fail('no JSON report from ansible-playbook', result.stdout + result.stderr)
        report = {'tasks': []}
    results = {entry['name']: entry['hosts'].get('localhost') for entry in report['tasks']}
    for case, state in zip(cases, before):
        case.check(checks, results.get(case.name), state)
    # The check-mode copies of the images (with their key digits) went with the
    # modules' temporary folders.
    remote = os.path.join(env.tmp, 'remote')
    checks.equal('temporary folders left by the modules', [],
                 os.listdir(remote) if os.path.isdir(remote) else [])
    return checks.finish()
